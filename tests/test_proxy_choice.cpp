// SPDX-License-Identifier: MIT
// The proxy an exchange goes through, chosen from the environment or the user's setting.

#include "base/proxy_choice.h"

#include <QTest>

namespace {

// "type host:port user password", or "direct".
QString shown(const QNetworkProxy& proxy)
{
    // Direct comes first because such a proxy has no host or port worth showing, and the tables
    // can then expect a single word.
    if (proxy.type() == QNetworkProxy::NoProxy)
        return QStringLiteral("direct");
    const QString type = proxy.type() == QNetworkProxy::Socks5Proxy ? QStringLiteral("socks5") : QStringLiteral("http");
    // The first call fills %1 and %2, the next the lowest marker left, %3, and the last %4 and %5.
    // User and password go in together so that a percent sign with a digit in the user's name is
    // not taken for the password's marker.
    return QStringLiteral("%1 %2:%3 %4 %5")
        .arg(type, proxy.hostName())
        .arg(proxy.port())
        .arg(proxy.user(), proxy.password());
}

}  // namespace

// Both tests turn a row into a ProxySetting and ask one question of it: choice which proxy an
// address gets, problems what is wrong with the setting. The environment starts empty and receives
// only the row's variables, so those of the machine running the test do not enter the setting.
class ProxyChoiceTest : public QObject {
    Q_OBJECT

private slots:
    void choice_data()
    {
        QTest::addColumn<QStringList>("environment");
        QTest::addColumn<QString>("chosen");  // "-": none chosen
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("proxy");
        const QString direct = QStringLiteral("direct");
        // The two spaces at the end belong to the value: they are what shown leaves around an
        // empty user and an empty password.
        const QString plain = QStringLiteral("http p:3128  ");
        QTest::newRow("nothing set") << QStringList() << "-"
                                     << "http://a.example/" << direct;
        QTest::newRow("http_proxy for http") << QStringList{"http_proxy=p:3128"} << "-"
                                             << "http://a.example/" << plain;
        // The variable is picked by the scheme of the target, not of the proxy, so http_proxy says
        // nothing about an https address.
        QTest::newRow("http_proxy not for https") << QStringList{"http_proxy=p:3128"} << "-"
                                                  << "https://a.example/" << direct;
        QTest::newRow("https_proxy for https") << QStringList{"https_proxy=p:3128"} << "-"
                                               << "https://a.example/" << plain;
        QTest::newRow("HTTPS_PROXY for https") << QStringList{"HTTPS_PROXY=p:3128"} << "-"
                                               << "https://a.example/" << plain;
        // The capital form is left out for http alone; HTTPS_PROXY, ALL_PROXY and NO_PROXY are
        // read. CGI hands a request's Proxy header to a program under this very name, so its value
        // need not come from the user.
        QTest::newRow("HTTP_PROXY never") << QStringList{"HTTP_PROXY=p:3128"} << "-"
                                          << "http://a.example/" << direct;
        // The variable for the scheme wins although all_proxy is listed first, so the order of the
        // variables does not matter.
        QTest::newRow("all_proxy after the scheme's") << QStringList{"all_proxy=q:1", "http_proxy=p:3128"} << "-"
                                                      << "http://a.example/" << plain;
        QTest::newRow("all_proxy alone") << QStringList{"ALL_PROXY=p:3128"} << "-"
                                         << "https://a.example/" << plain;
        QTest::newRow("port left out") << QStringList{"http_proxy=p"} << "-"
                                       << "http://a.example/"
                                       << "http p:1080  ";
        // The address is split before it is decoded: %40 and %3A become the @ in u@x and the colon
        // in p:w. Decoded first, they would be taken for the marks between user, password and
        // host.
        QTest::newRow("credentials decoded") << QStringList{"http_proxy=http://u%40x:p%3Aw@p:8"} << "-"
                                             << "http://a.example/"
                                             << "http p:8 u@x p:w";
        QTest::newRow("socks5h") << QStringList{"all_proxy=socks5h://s:9050"} << "-"
                                 << "http://a.example/"
                                 << "socks5 s:9050  ";
        // An entry covers the name itself and whatever lies below it, so example takes in
        // a.example. A leading dot makes no difference, as the next row shows with the bare name.
        QTest::newRow("no_proxy name and below") << QStringList{"http_proxy=p:3128", "no_proxy=example"} << "-"
                                                 << "http://a.example/" << direct;
        QTest::newRow("no_proxy leading dot") << QStringList{"http_proxy=p:3128", "no_proxy=.example"} << "-"
                                              << "http://example/" << direct;
        // a.example does end in "ample", but a match has to begin at a dot or at the start of the
        // host.
        QTest::newRow("no_proxy not a suffix of a word") << QStringList{"http_proxy=p:3128", "no_proxy=ample"} << "-"
                                                         << "http://a.example/" << plain;
        QTest::newRow("no_proxy letter case") << QStringList{"http_proxy=p:3128", "NO_PROXY=A.EXAMPLE"} << "-"
                                              << "http://a.example/" << direct;
        QTest::newRow("no_proxy address") << QStringList{"http_proxy=p:3128", "no_proxy=10.0.0.1"} << "-"
                                          << "http://10.0.0.1:8/" << direct;
        QTest::newRow("no_proxy network") << QStringList{"http_proxy=p:3128", "no_proxy=10.0.0.0/8"} << "-"
                                          << "http://10.2.3.4/" << direct;
        QTest::newRow("no_proxy other network") << QStringList{"http_proxy=p:3128", "no_proxy=10.0.0.0/8"} << "-"
                                                << "http://11.2.3.4/" << plain;
        // The brackets belong to the way an address is written in a URL, so they must not count
        // when ::1 is compared.
        QTest::newRow("no_proxy IPv6") << QStringList{"http_proxy=p:3128", "no_proxy=[::1]"} << "-"
                                       << "http://[::1]:8/" << direct;
        QTest::newRow("no_proxy star") << QStringList{"http_proxy=p:3128", "no_proxy=*"} << "-"
                                       << "http://a.example/" << direct;
        // A chosen proxy serves both schemes and replaces the environment's proxies, but not
        // no_proxy, which still sends a.example direct two rows below.
        QTest::newRow("chosen over the environment") << QStringList{"http_proxy=q:1"} << "p:3128"
                                                     << "https://a.example/" << plain;
        // Chosen but empty differs from not chosen: it switches the environment's proxy off, where
        // "-" would have let q:1 through.
        QTest::newRow("chosen empty is none") << QStringList{"http_proxy=q:1"} << ""
                                              << "http://a.example/" << direct;
        QTest::newRow("chosen and no_proxy") << QStringList{"no_proxy=a.example"} << "p:3128"
                                             << "http://a.example/" << direct;
        // An unsupported scheme ends in a direct connection here and no error. The complaint comes
        // from proxyProblem alone, so a caller that wants to stop has to ask it first.
        QTest::newRow("unusable gives none") << QStringList{"http_proxy=ftp://p"} << "-"
                                             << "http://a.example/" << direct;
    }

    void choice()
    {
        QFETCH(QStringList, environment);
        QFETCH(QString, chosen);
        QFETCH(QString, target);
        QFETCH(QString, proxy);
        service::ProxySetting setting{.environment = {}};
        // Only the first equals sign separates name and value; the second section takes all the
        // rest, so a value may contain more of them.
        for (const QString& variable : environment)
            setting.environment.insert(variable.section(u'=', 0, 0), variable.section(u'=', 1));
        if (chosen != QLatin1String("-"))
            setting.chosen = chosen;
        QCOMPARE(shown(service::proxyFor(QUrl(target), setting)), proxy);
    }

    void problems_data()
    {
        QTest::addColumn<QStringList>("environment");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("problem");  // empty: none
        QTest::newRow("none") << QStringList() << "-" << QString();
        QTest::newRow("fine") << QStringList{"http_proxy=p:1"} << "-" << QString();
        QTest::newRow("scheme") << QStringList{"https_proxy=https://p:1"} << "-"
                                << "https_proxy: proxies of the scheme \"https\" are not supported (http, socks5 "
                                   "and socks5h are)";
        QTest::newRow("path") << QStringList{"all_proxy=http://p:1/x"} << "-"
                              << "all_proxy: \"http://p:1/x\" is not a proxy address (host:port or "
                                 "scheme://host:port)";
        // Only the setting in force is examined: the chosen proxy is reported under the name
        // "proxy", and the equally unusable http_proxy goes unmentioned. With an empty choice, in
        // the next row, there is nothing to report.
        QTest::newRow("chosen") << QStringList{"http_proxy=ftp://p"} << "socks4://p"
                                << "proxy: proxies of the scheme \"socks4\" are not supported (http, socks5 and "
                                   "socks5h are)";
        QTest::newRow("chosen empty") << QStringList{"http_proxy=ftp://p"} << "" << QString();
        // The message quotes the address so that the user can find the mistake, but the password
        // becomes *** first, since messages end up on screens and in logs. User, host and path
        // stay readable.
        QTest::newRow("password never shown")
            << QStringList{"http_proxy=http://u:secret@p:1/x"} << "-"
            << "http_proxy: \"http://u:***@p:1/x\" is not a proxy address (host:port or "
               "scheme://host:port)";
    }

    void problems()
    {
        QFETCH(QStringList, environment);
        QFETCH(QString, chosen);
        QFETCH(QString, problem);
        service::ProxySetting setting{.environment = {}};
        for (const QString& variable : environment)
            setting.environment.insert(variable.section(u'=', 0, 0), variable.section(u'=', 1));
        if (chosen != QLatin1String("-"))
            setting.chosen = chosen;
        // No problem comes back as an empty optional, which is turned into an empty string to
        // match the column.
        QCOMPARE(service::proxyProblem(setting).value_or(QString()), problem);
    }
};

QTEST_GUILESS_MAIN(ProxyChoiceTest)
#include "test_proxy_choice.moc"
