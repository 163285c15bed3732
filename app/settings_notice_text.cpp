// SPDX-License-Identifier: MIT
#include "platform/settings_notice.h"

#include <QCoreApplication>
#include <QDir>

namespace app {

QString settingsNoticeTitle()
{
    return QStringLiteral("MP3歌曲下载：设置缺失或有误");
}

QString settingsNoticeText(const QString& settingsPath, const QString& examplePath, const QString& error)
{
    // One arg() call fills the places in a single pass, so a path holding "%3" is kept as text;
    // chained calls would replace it. %2 appears twice and gets examplePath both times.
    return QStringLiteral("程序未启动。请在设置文件 %1 中写好 service_host（音乐服务的地址）"
                          "和 cookie_token，示例文件：%2\n"
                          "Not started: %3. An example settings file is %2")
        .arg(settingsPath, examplePath, error);
}

QString exampleSettingsPath()
{
    // cleanPath folds "..": "/a/bin/../b" becomes "/a/b".
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/" SONGDL_EXAMPLE_FROM_BIN));
}

}  // namespace app
