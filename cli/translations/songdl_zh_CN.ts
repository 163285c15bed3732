<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>FailureText</name>
    <message>
        <source>stopped</source>
        <translation>已停止</translation>
    </message>
    <message>
        <source>connection refused by %1</source>
        <translation>%1 拒绝连接</translation>
    </message>
    <message>
        <source>host %1 not found</source>
        <translation>找不到主机 %1</translation>
    </message>
    <message>
        <source>%1 closed the connection before the answer was whole</source>
        <translation>%1 在应答完整之前关闭了连接</translation>
    </message>
    <message>
        <source>no secure connection to %1 (certificate or TLS failure)</source>
        <translation>无法与 %1 建立安全连接（证书或 TLS 失败）</translation>
    </message>
    <message>
        <source>the transfer with %1 failed: %2</source>
        <translation>与 %1 的传输失败：%2</translation>
    </message>
    <message>
        <source>no answer for %1 s</source>
        <translation>%1 秒内没有应答</translation>
    </message>
    <message>
        <source>no whole answer within %1 s</source>
        <translation>%1 秒内没有完整的应答</translation>
    </message>
    <message>
        <source>the answer&apos;s headers did not end within %1 s</source>
        <translation>%1 秒内应答的头部没有结束</translation>
    </message>
    <message>
        <source>the answer is over %1 MiB</source>
        <translation>应答超过 %1 MiB</translation>
    </message>
    <message>
        <source>a redirect to %1 was refused</source>
        <translation>拒绝了到 %1 的重定向</translation>
    </message>
    <message>
        <source>the redirects from %1 do not end</source>
        <translation>来自 %1 的重定向没有尽头</translation>
    </message>
    <message>
        <source>the service&apos;s answer is not JSON</source>
        <translation>服务的应答不是 JSON</translation>
    </message>
    <message>
        <source>the service&apos;s answer has no usable %1</source>
        <translation>服务的应答缺少可用的 %1</translation>
    </message>
    <message>
        <source>no %1 format; this song offers none</source>
        <translation>没有 %1 格式；这首歌没有提供任何格式</translation>
    </message>
    <message>
        <source>no %1 format; this song offers %2</source>
        <translation>没有 %1 格式；这首歌提供 %2</translation>
    </message>
    <message>
        <source>%1 is not a known format</source>
        <translation>%1 不是已知的格式</translation>
    </message>
    <message>
        <source>the media address is not a usable address</source>
        <translation>媒体地址不是可用的地址</translation>
    </message>
    <message>
        <source>the media address is a %1 address, not http or https</source>
        <translation>媒体地址是 %1 地址，不是 http 或 https</translation>
    </message>
    <message>
        <source>the media host sent the file encoded (Content-Encoding)</source>
        <translation>媒体主机发送的文件经过编码（Content-Encoding）</translation>
    </message>
    <message>
        <source>the media host did not send the whole file</source>
        <translation>媒体主机没有发送完整的文件</translation>
    </message>
    <message>
        <source>the media host sent an empty file</source>
        <translation>媒体主机发送了空文件</translation>
    </message>
    <message numerus="yes">
        <source>the file name is longer than %n bytes</source>
        <translation>
            <numerusform>文件名超过 %n 字节</numerusform>
        </translation>
    </message>
    <message>
        <source>the file name holds a NUL</source>
        <translation>文件名含有 NUL 字符</translation>
    </message>
    <message>
        <source>the disk is full</source>
        <translation>磁盘已满</translation>
    </message>
    <message>
        <source>no permission to write the file</source>
        <translation>没有写入文件的权限</translation>
    </message>
    <message>
        <source>the file is in use</source>
        <translation>文件正被使用</translation>
    </message>
    <message>
        <source>the file is too large for this system</source>
        <translation>文件对本系统来说太大</translation>
    </message>
    <message>
        <source>the file could not be written: %1</source>
        <translation>无法写入文件：%1</translation>
    </message>
    <message>
        <source>the search found no song</source>
        <translation>搜索没有找到歌曲</translation>
    </message>
    <message numerus="yes">
        <source>the search listed %n songs, rows 0 to %1</source>
        <translation>
            <numerusform>搜索只列出 %n 首歌曲，行号 0 到 %1</numerusform>
        </translation>
    </message>
    <message>
        <source>; check cookie_token (settings file or SONG_DOWNLOADER_COOKIE_TOKEN)</source>
        <translation>；请检查 cookie_token（设置文件或 SONG_DOWNLOADER_COOKIE_TOKEN）</translation>
    </message>
    <message>
        <source>the media host %1 answered %2</source>
        <translation>媒体主机 %1 应答 %2</translation>
    </message>
    <message>
        <source>the service answered %1</source>
        <translation>服务应答 %1</translation>
    </message>
    <message>
        <source>the service answered %1: %2</source>
        <translation>服务应答 %1：%2</translation>
    </message>
    <message>
        <source>the service answered with an error</source>
        <translation>服务应答了错误</translation>
    </message>
    <message>
        <source>the service answered with an error: %1</source>
        <translation>服务应答了错误：%1</translation>
    </message>
    <message>
        <source>saved, but not added to the archive %1: %2</source>
        <translation>已保存，但未能加入记录文件 %1：%2</translation>
    </message>
    <message numerus="yes">
        <source>%1 after %n attempts</source>
        <translation>
            <numerusform>%1（共尝试 %n 次）</numerusform>
        </translation>
    </message>
    <message>
        <source>the service asked to wait %1 s before trying again</source>
        <translation>服务要求等待 %1 秒后再试</translation>
    </message>
    <message>
        <source>the media host %1 asked to wait %2 s before trying again</source>
        <translation>媒体主机 %1 要求等待 %2 秒后再试</translation>
    </message>
    <message>
        <source>the proxy %1 could not be reached (check --proxy, the proxy setting or http_proxy, https_proxy, all_proxy)</source>
        <translation>无法连接代理 %1（请检查 --proxy、proxy 设置或 http_proxy、https_proxy、all_proxy）</translation>
    </message>
    <message>
        <source>the proxy %1 wants a user name and password (give them in its address: http://user:password@host:port)</source>
        <translation>代理 %1 需要用户名和密码（写在它的地址里：http://user:password@host:port）</translation>
    </message>
    <message>
        <source>the proxy %1 answered %2 itself</source>
        <translation>代理 %1 自己应答了 %2</translation>
    </message>
    <message>
        <source>%1 is a link, not a folder: nothing is written through it</source>
        <translation>%1 是链接而不是文件夹：不会经由它写入任何内容</translation>
    </message>
    <message>
        <source>%1 is there and is not a folder</source>
        <translation>%1 已存在且不是文件夹</translation>
    </message>
</context>
<context>
    <name>SettingsText</name>
    <message>
        <source>the environment variable %1</source>
        <translation>环境变量 %1</translation>
    </message>
    <message>
        <source>%1 in %2 is not UTF-8 text</source>
        <translation>%2 中的 %1 不是 UTF-8 文本</translation>
    </message>
    <message>
        <source>warning: %1 holds the cookie token and other users may read it: %2</source>
        <translation>警告：%1 存有 cookie 令牌，其他用户可以读取它：%2</translation>
    </message>
    <message>
        <source>set %1 or service_host in %2</source>
        <translation>请设置 %1 或 %2 中的 service_host</translation>
    </message>
    <message>
        <source>service_host is not set: %1 (%2 in it is no setting; service_host is meant?)</source>
        <translation>未设置 service_host：%1（文件中的 %2 不是设置项；是指 service_host 吗？）</translation>
    </message>
    <message>
        <source>service_host is not set: %1</source>
        <translation>未设置 service_host：%1</translation>
    </message>
    <message>
        <source>service_host from %1 is an address, not a host: drop the scheme and the final &quot;/&quot;, as in service_host=%2</source>
        <translation>来自 %1 的 service_host 是网址而不是主机：请去掉协议和末尾的“/”，写成 service_host=%2</translation>
    </message>
    <message>
        <source>service_host from %1 is not a host name, IPv4 address or [IPv6] address with an optional :port: %2</source>
        <translation>来自 %1 的 service_host 不是主机名、IPv4 地址或 [IPv6] 地址（可带 :端口）：%2</translation>
    </message>
    <message>
        <source>cookie_token from %1 is not 256 lowercase hexadecimal characters: set %2 or cookie_token in %3</source>
        <translation>来自 %1 的 cookie_token 不是 256 个小写十六进制字符：请设置 %2 或 %3 中的 cookie_token</translation>
    </message>
    <message>
        <source>the settings file %1 %2</source>
        <translation>设置文件 %1 %2</translation>
    </message>
    <message numerus="yes">
        <source>is larger than %1 MiB (%2 bytes); settings take a few lines</source>
        <translation>
            <numerusform>大于 %1 MiB（%2 字节）；设置只需几行</numerusform>
        </translation>
    </message>
    <message>
        <source>cannot be read: %1</source>
        <translation>无法读取：%1</translation>
    </message>
    <message>
        <source>is a folder, not a file</source>
        <translation>是文件夹，不是文件</translation>
    </message>
    <message>
        <source>is a pipe, not a regular file</source>
        <translation>是管道，不是普通文件</translation>
    </message>
    <message>
        <source>is a device, not a regular file</source>
        <translation>是设备，不是普通文件</translation>
    </message>
    <message>
        <source>is not a regular file</source>
        <translation>不是普通文件</translation>
    </message>
    <message>
        <source>is UTF-16 text; save it as UTF-8</source>
        <translation>是 UTF-16 文本；请存为 UTF-8</translation>
    </message>
    <message>
        <source>holds NUL bytes; save it as UTF-8 text</source>
        <translation>含有 NUL 字节；请存为 UTF-8 文本</translation>
    </message>
    <message>
        <source>true or false (yes/no, on/off, 1/0)</source>
        <translation>true 或 false（yes/no、on/off、1/0）</translation>
    </message>
    <message>
        <source>warning: [%1] in %2 is no section either program reads, left alone; [%3] is meant?</source>
        <translation>警告：%2 中的 [%1] 不是任何一个程序读取的小节，已忽略；是指 [%3] 吗？</translation>
    </message>
    <message>
        <source>%1 in [%2]</source>
        <translation>[%2] 中的 %1</translation>
    </message>
    <message>
        <source>warning: %1 in %2 is no setting, left alone; %3 is meant?</source>
        <translation>警告：%2 中的 %1 不是设置项，已忽略；是指 %3 吗？</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not a proxy address (host:port or scheme://host:port)</source>
        <translation>“%1”不是代理地址（host:port 或 scheme://host:port）</translation>
    </message>
    <message>
        <source>proxies of the scheme &quot;%1&quot; are not supported (http, socks5 and socks5h are)</source>
        <translation>不支持协议为“%1”的代理（支持 http、socks5 和 socks5h）</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1：%2</translation>
    </message>
    <message>
        <source>allow only yourself to read it (the file&apos;s Properties, Security)</source>
        <translation>只允许你自己读取它（文件的“属性”→“安全”）</translation>
    </message>
</context>
<context>
    <name>Text</name>
    <message>
        <source>Cannot read the batch file &quot;%1&quot;: %2.</source>
        <translation>无法读取批量文件“%1”：%2。</translation>
    </message>
    <message>
        <source>Cannot use &quot;%1&quot; as the batch file: %2.</source>
        <translation>不能把“%1”用作批量文件：%2。</translation>
    </message>
    <message>
        <source>(see songdl --help)</source>
        <translation>（参见 songdl --help）</translation>
    </message>
    <message>
        <source>Find songs in online music libraries and save them as track files.</source>
        <translation>在在线音乐库中查找歌曲并保存为音轨文件。</translation>
    </message>
    <message>
        <source>Show this help.</source>
        <translation>显示本帮助。</translation>
    </message>
    <message>
        <source>Show the version.</source>
        <translation>显示版本。</translation>
    </message>
    <message>
        <source>Library to search (default QQ); in a batch, for lines without one.</source>
        <translation>要搜索的曲库（默认 QQ）；批量时用于未写曲库的行。</translation>
    </message>
    <message>
        <source>LIBRARY</source>
        <translation>曲库</translation>
    </message>
    <message>
        <source>FORMAT</source>
        <translation>格式</translation>
    </message>
    <message>
        <source>Rows of the search to fetch, like 0,2-4 (default 0).</source>
        <translation>要下载的搜索结果行，如 0,2-4（默认 0）。</translation>
    </message>
    <message>
        <source>ROWS</source>
        <translation>行</translation>
    </message>
    <message>
        <source>Folder for the tracks, created if missing (default: the current one).</source>
        <translation>保存音轨的文件夹，不存在时自动创建（默认：当前文件夹）。</translation>
    </message>
    <message>
        <source>DIR</source>
        <translation>文件夹</translation>
    </message>
    <message>
        <source>Tracks fetched at once, %1 to %2 (default 3).</source>
        <translation>同时下载的音轨数，%1 到 %2（默认 3）。</translation>
    </message>
    <message>
        <source>N</source>
        <translation>N</translation>
    </message>
    <message>
        <source>Write one JSON object a line.</source>
        <translation>每行输出一个 JSON 对象。</translation>
    </message>
    <message>
        <source>Log each exchange and each step of a track on standard error.</source>
        <translation>在标准错误输出中记录每次网络交换和每首歌曲的每个步骤。</translation>
    </message>
    <message>
        <source>search, get or batch</source>
        <translation>search、get 或 batch</translation>
    </message>
    <message>
        <source>QUERY, or FILE for batch</source>
        <translation>查询词；batch 时为文件</translation>
    </message>
    <message>
        <source>Missing command: search, get or batch.</source>
        <translation>缺少命令：search、get 或 batch。</translation>
    </message>
    <message>
        <source>Unknown command &quot;%1&quot;: search, get or batch.</source>
        <translation>未知命令“%1”：应为 search、get 或 batch。</translation>
    </message>
    <message>
        <source>&quot;%1&quot; takes exactly one argument.</source>
        <translation>“%1”只接受一个参数。</translation>
    </message>
    <message>
        <source>-f and -n do not apply to search.</source>
        <translation>-f 和 -n 不适用于 search。</translation>
    </message>
    <message>
        <source>-n applies to get only.</source>
        <translation>-n 只适用于 get。</translation>
    </message>
    <message>
        <source>Rows &quot;%1&quot; are not like 0,2-4 (rows 0 to %2).</source>
        <translation>行“%1”的写法应如 0,2-4（行号 0 到 %2）。</translation>
    </message>
    <message>
        <source>-j wants a number from %1 to %2, not &quot;%3&quot;.</source>
        <translation>-j 需要 %1 到 %2 的数字，而不是“%3”。</translation>
    </message>
    <message>
        <source>-o wants a folder.</source>
        <translation>-o 需要一个文件夹。</translation>
    </message>
    <message>
        <source>%1 left</source>
        <translation>剩余 %1</translation>
    </message>
    <message>
        <source>[%1/%2] %3 saved, %4 skipped, %5 failed  %6  %7/s  %8</source>
        <translation>[%1/%2] 已保存 %3，已跳过 %4，失败 %5  %6  %7/s  %8</translation>
    </message>
    <message>
        <source>skipped    %1  (already there)</source>
        <translation>已跳过    %1（文件已存在）</translation>
    </message>
    <message>
        <source>duplicate  %1  (same file as %2)</source>
        <translation>重复      %1（与 %2 的文件同名）</translation>
    </message>
    <message>
        <source>stopped    %1</source>
        <translation>已中止    %1</translation>
    </message>
    <message>
        <source>No songs found.</source>
        <translation>没有找到歌曲。</translation>
    </message>
    <message>
        <source>Cannot create the folder &quot;%1&quot;.</source>
        <translation>无法创建文件夹“%1”。</translation>
    </message>
    <message>
        <source>#</source>
        <translation>#</translation>
    </message>
    <message>
        <source>Title</source>
        <translation>歌名</translation>
    </message>
    <message>
        <source>Singer</source>
        <translation>歌手</translation>
    </message>
    <message>
        <source>Album</source>
        <translation>专辑</translation>
    </message>
    <message>
        <source>standard error</source>
        <translation>标准错误</translation>
    </message>
    <message>
        <source>standard output</source>
        <translation>标准输出</translation>
    </message>
    <message>
        <source>Cannot write to %1: %2.</source>
        <translation>无法写入%1：%2。</translation>
    </message>
    <message numerus="yes">
        <source>line %1 is longer than %n bytes</source>
        <translation>
            <numerusform>第 %1 行超过 %n 字节</numerusform>
        </translation>
    </message>
    <message>
        <source>Unknown library &quot;%1&quot;: use %2 or %3.</source>
        <translation>未知的曲库“%1”：可用 %2，或 %3。</translation>
    </message>
    <message>
        <source>Unknown format &quot;%1&quot;: use %2 or %3, or several best first like APE/320MP3/128MP3.</source>
        <translation>未知的格式“%1”：可用 %2 或 %3，或按优先顺序写多个，如 APE/320MP3/128MP3。</translation>
    </message>
    <message>
        <source>Format to fetch, or several best first like APE/320MP3 (default 128MP3).</source>
        <translation>要下载的格式，或按优先顺序写多个，如 APE/320MP3（默认 128MP3）。</translation>
    </message>
    <message>
        <source>Skip the songs listed in FILE, and add each track saved to it (a line &quot;library song-id path&quot;).</source>
        <translation>跳过文件中已列出的歌曲，并把每首已保存的音轨记入该文件（一行“曲库 歌曲编号 路径”）。</translation>
    </message>
    <message>
        <source>FILE</source>
        <translation>文件</translation>
    </message>
    <message>
        <source>--archive does not apply to search.</source>
        <translation>--archive 不适用于 search。</translation>
    </message>
    <message>
        <source>--archive wants a file.</source>
        <translation>--archive 需要一个文件。</translation>
    </message>
    <message>
        <source>  +%1 more</source>
        <translation>  还有 %1 个</translation>
    </message>
    <message numerus="yes">
        <source>%1, %2 bytes</source>
        <translation>
            <numerusform>%1，%2 字节</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1 bytes</source>
        <translation>
            <numerusform>%1 字节</numerusform>
        </translation>
    </message>
    <message>
        <source>replaced   %1  (%2)</source>
        <translation>已替换    %1（%2）</translation>
    </message>
    <message>
        <source>saved      %1  (%2)</source>
        <translation>已保存    %1（%2）</translation>
    </message>
    <message>
        <source>skipped    %1  (in the archive)</source>
        <translation>已跳过    %1（已在记录文件中）</translation>
    </message>
    <message>
        <source>searching %1 in %2…</source>
        <translation>正在%2中搜索 %1…</translation>
    </message>
    <message>
        <source>%1 saved, %2 replaced, %3 skipped, %4 failed; %5 in %6.</source>
        <translation>已保存 %1 个，已替换 %2 个，已跳过 %3 个，失败 %4 个；共 %5，用时 %6。</translation>
    </message>
    <message>
        <source>Cannot open the archive &quot;%1&quot;: %2.</source>
        <translation>无法打开记录文件“%1”：%2。</translation>
    </message>
    <message>
        <source>%1 in [songdl] of %2: %3</source>
        <translation>%2 的 [songdl] 中的 %1：%3</translation>
    </message>
    <message>
        <source>a folder is wanted.</source>
        <translation>需要一个文件夹。</translation>
    </message>
    <message>
        <source>a number from %1 to %2 is wanted, not &quot;%3&quot;.</source>
        <translation>需要 %1 到 %2 之间的数字，而不是“%3”。</translation>
    </message>
    <message>
        <source>warning: [songdl] of %1 has settings songdl does not know, left alone: %2 (it knows %3).</source>
        <translation>警告：%1 的 [songdl] 中有 songdl 不认识的设置，已忽略：%2（可用的设置：%3）。</translation>
    </message>
    <message>
        <source>%1 and %2 more</source>
        <translation>%1 及另外 %2 个</translation>
    </message>
    <message>
        <source>The search failed: %1.</source>
        <translation>搜索失败：%1。</translation>
    </message>
    <message>
        <source>Keep the tracks&apos; bytes exactly as served (default: write title, artist and album into them).</source>
        <translation>曲目文件保持服务端发来的原样字节（默认：写入标题、艺术家和专辑）。</translation>
    </message>
    <message>
        <source>Fetch every track whole, and remove what an earlier run kept of one it stopped half-way (default: a track stopped half-way goes on from where it was).</source>
        <translation>每首曲目都完整重新获取，并删除之前运行中途停下时保留的部分（默认：中途停下的曲目从停下处继续）。</translation>
    </message>
    <message>
        <source>%1 by %2, %3</source>
        <translation>%1 - %2，%3</translation>
    </message>
    <message>
        <source>failed     %1 %2 (%3): %4</source>
        <translation>失败      %1 %2（%3）：%4</translation>
    </message>
    <message>
        <source>line %1: unknown library &quot;%2&quot;: use %3 or %4</source>
        <translation>第 %1 行：未知的曲库“%2”：可用 %3，或 %4</translation>
    </message>
    <message>
        <source>Print the failures and nothing else.</source>
        <translation>只显示失败，其他一概不显示。</translation>
    </message>
    <message>
        <source>line %1 is not UTF-8; save the list as UTF-8</source>
        <translation>第 %1 行不是 UTF-8；请把列表存为 UTF-8</translation>
    </message>
    <message>
        <source>failed     %1</source>
        <translation>失败      %1</translation>
    </message>
    <message>
        <source>it is a folder, not a file</source>
        <translation>这是文件夹，不是文件</translation>
    </message>
    <message>
        <source>it is a pipe, not a regular file</source>
        <translation>这是管道，不是普通文件</translation>
    </message>
    <message>
        <source>it is a device, not a regular file</source>
        <translation>这是设备，不是普通文件</translation>
    </message>
    <message>
        <source>it is a /proc file, not a regular file</source>
        <translation>这是 /proc 文件，不是普通文件</translation>
    </message>
    <message>
        <source>it is a symbolic link, not a regular file</source>
        <translation>这是符号链接，不是普通文件</translation>
    </message>
    <message>
        <source>it is not a regular file</source>
        <translation>这不是普通文件</translation>
    </message>
    <message>
        <source>Cannot use &quot;%1&quot; as the archive: %2.</source>
        <translation>不能把“%1”用作记录文件：%2。</translation>
    </message>
    <message>
        <source>Cannot read the archive &quot;%1&quot;: %2.</source>
        <translation>无法读取记录文件“%1”：%2。</translation>
    </message>
    <message>
        <source>the value is not UTF-8 text.</source>
        <translation>该值不是 UTF-8 文本。</translation>
    </message>
    <message>
        <source>%1 is wanted, not &quot;%2&quot;.</source>
        <translation>需要 %1，而不是“%2”。</translation>
    </message>
    <message>
        <source>Tries after a failed attempt of each exchange, %1 to %2 (default 3; 0: none).</source>
        <translation>每次交换失败后的重试次数，%1 到 %2（默认 3；0 表示不重试）。</translation>
    </message>
    <message>
        <source>--retries wants a number from %1 to %2, not &quot;%3&quot;.</source>
        <translation>--retries 需要 %1 到 %2 之间的数字，而不是“%3”。</translation>
    </message>
    <message>
        <source>retrying   %4 %5 (%6): %7; attempt %1 of %2 in %3 s</source>
        <translation>重试      %4 %5（%6）：%7；%3 秒后第 %1 次尝试，共 %2 次</translation>
    </message>
    <message>
        <source>retrying   %4 %5 (%6): %7; request %1 of %2 from byte %8 in %3 s</source>
        <translation>重试      %4 %5（%6）：%7；%3 秒后从第 %8 字节起发出第 %1 个请求，共 %2 个</translation>
    </message>
    <message>
        <source>retrying in %1 s: %2</source>
        <translation>%1 秒后重试：%2</translation>
    </message>
    <message>
        <source>waiting for %1, same name</source>
        <translation>同名，等待 %1</translation>
    </message>
    <message>
        <source>waiting for %1 to be named</source>
        <translation>已下载完，等待 %1 确定文件名</translation>
    </message>
    <message>
        <source>Go through the proxy at URL (http://host:port, socks5h://host:port; &quot;&quot; for none); default: http_proxy, https_proxy, all_proxy and no_proxy, as curl reads them.</source>
        <translation>经由 URL 处的代理（http://host:port、socks5h://host:port；&quot;&quot; 表示不用代理）；默认：按 curl 的方式读取 http_proxy、https_proxy、all_proxy 和 no_proxy。</translation>
    </message>
    <message>
        <source>URL</source>
        <translation>URL</translation>
    </message>
    <message>
        <source>Write an M3U playlist of the run&apos;s tracks, saved or already there, to FILE once the run ends.</source>
        <translation>运行结束后，把本次的音轨（已保存的或已存在的）写成 M3U 播放列表，存入该文件。</translation>
    </message>
    <message>
        <source>--playlist does not apply to search.</source>
        <translation>--playlist 不适用于 search。</translation>
    </message>
    <message>
        <source>--playlist wants a file.</source>
        <translation>--playlist 需要一个文件。</translation>
    </message>
    <message>
        <source>Cannot write the playlist &quot;%1&quot;: %2.</source>
        <translation>无法写入播放列表“%1”：%2。</translation>
    </message>
    <message>
        <source>its name is not UTF-8</source>
        <translation>它的名字不是 UTF-8</translation>
    </message>
    <message>
        <source>no temporary file for its entries: %1</source>
        <translation>无法为其条目建立临时文件：%1</translation>
    </message>
    <message>
        <source>its entries could not be read back</source>
        <translation>无法读回其条目</translation>
    </message>
    <message>
        <source>it is the track &quot;%1&quot;</source>
        <translation>它就是音轨“%1”</translation>
    </message>
    <message>
        <source>The playlist &quot;%1&quot; cannot be the batch file or the archive.</source>
        <translation>播放列表“%1”不能是批量列表文件或记录文件。</translation>
    </message>
    <message>
        <source>Cannot use &quot;%1&quot; as the playlist: %2.</source>
        <translation>不能把“%1”用作播放列表：%2。</translation>
    </message>
    <message>
        <source>The name template is empty.</source>
        <translation>名称模板为空。</translation>
    </message>
    <message>
        <source>The name template &quot;%1&quot; is absolute: it names a path under the output folder.</source>
        <translation>名称模板“%1”是绝对路径：它应当给出输出文件夹之下的路径。</translation>
    </message>
    <message>
        <source>Unknown field {%1} in the name template: use {title} {singer} {first_singer} {album} {library} {format} {ext} {id} {row} {query}, and {{ or }} for a brace.</source>
        <translation>名称模板中有未知字段 {%1}：请用 {title} {singer} {first_singer} {album} {library} {format} {ext} {id} {row} {query}，花括号写作 {{ 或 }}。</translation>
    </message>
    <message>
        <source>The name template has a &quot;{&quot; that is not closed at &quot;%1&quot; ({{ is a brace).</source>
        <translation>名称模板在“%1”处有未闭合的“{”（{{ 表示花括号）。</translation>
    </message>
    <message>
        <source>The name template has a &quot;}&quot; that closes nothing at &quot;%1&quot; (}} is a brace).</source>
        <translation>名称模板在“%1”处有多余的“}”（}} 表示花括号）。</translation>
    </message>
    <message>
        <source>The name template &quot;%1&quot; has an empty folder name (&quot;//&quot;, or &quot;/&quot; at its end).</source>
        <translation>名称模板“%1”中有空的文件夹名（“//”，或结尾的“/”）。</translation>
    </message>
    <message>
        <source>The name template has a folder &quot;%1&quot;: . and .. are not allowed.</source>
        <translation>名称模板中有文件夹“%1”：不允许使用 . 和 ..。</translation>
    </message>
    <message>
        <source>The name template has more than %1 folders.</source>
        <translation>名称模板中的文件夹多于 %1 层。</translation>
    </message>
    <message>
        <source>The extension &quot;%1&quot; for 24AAC is not 1 to 8 letters and digits (like m4a).</source>
        <translation>24AAC 的扩展名“%1”不是 1 到 8 个字母和数字（如 m4a）。</translation>
    </message>
    <message>
        <source>Save each track at the path TEMPLATE makes under the folder, like &apos;{singer}/{album}/{title}.{ext}&apos; (see Names below; default: title__singer.EXT).</source>
        <translation>把每首音轨保存在文件夹下由模板生成的路径，如 &apos;{singer}/{album}/{title}.{ext}&apos;（见下文“名称”；默认：标题__歌手.EXT）。</translation>
    </message>
    <message>
        <source>TEMPLATE</source>
        <translation>模板</translation>
    </message>
    <message>
        <source>Put SEP between the singers of {singer} (default 、).</source>
        <translation>在 {singer} 的各歌手之间放分隔符（默认 、）。</translation>
    </message>
    <message>
        <source>SEP</source>
        <translation>分隔符</translation>
    </message>
    <message>
        <source>Save 24AAC tracks with the extension EXT, like m4a (default ACC).</source>
        <translation>以该扩展名保存 24AAC 音轨，如 m4a（默认 ACC）。</translation>
    </message>
    <message>
        <source>EXT</source>
        <translation>扩展名</translation>
    </message>
    <message>
        <source>Fetch without asking: row 0, or the rows of -n (get on a terminal otherwise shows the songs found and asks which rows).</source>
        <translation>不询问直接下载：第 0 行，或 -n 指定的行（否则 get 在终端上会列出找到的歌曲并询问要下载哪些行）。</translation>
    </message>
    <message>
        <source>-y applies to get only.</source>
        <translation>-y 只适用于 get。</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not a list of rows like 0,2-4.</source>
        <translation>“%1”不是 0,2-4 这样的行列表。</translation>
    </message>
    <message>
        <source>There is no row %1: the rows are 0 to %2.</source>
        <translation>没有第 %1 行：表中的行是 0 到 %2。</translation>
    </message>
    <message>
        <source>Rows to fetch (e.g. 0,2-4; Enter: 0; q: quit): </source>
        <translation>要下载的行（例如 0,2-4；回车：0；q：退出）：</translation>
    </message>
    <message>
        <source>Cannot read the answer: %1.</source>
        <translation>无法读取回答：%1。</translation>
    </message>
    <message>
        <source>line %1: library &quot;%2&quot; is named twice</source>
        <translation>第 %1 行：曲库“%2”写了两次</translation>
    </message>
    <message>
        <source>Library &quot;%1&quot; is named twice.</source>
        <translation>曲库“%1”写了两次。</translation>
    </message>
    <message>
        <source>Libraries get and batch try first, in this order, when -l names several.</source>
        <translation>-l 指定多个曲库时，get 和 batch 按此顺序优先尝试的曲库。</translation>
    </message>
    <message>
        <source>LIST</source>
        <translation>列表</translation>
    </message>
    <message>
        <source>--prefer does not apply to search.</source>
        <translation>--prefer 不适用于 search。</translation>
    </message>
    <message>
        <source>Library</source>
        <translation>曲库</translation>
    </message>
    <message>
        <source>replaced   %1  (%2, from %3)</source>
        <translation>已替换    %1（%2，来自 %3）</translation>
    </message>
    <message>
        <source>saved      %1  (%2, from %3)</source>
        <translation>已保存    %1（%2，来自 %3）</translation>
    </message>
    <message>
        <source>failed     %1 %2 (%3): no library served it: %4</source>
        <translation>失败      %1 %2（%3）：没有曲库能提供：%4</translation>
    </message>
    <message>
        <source>%1: the search failed: %2.</source>
        <translation>%1：搜索失败：%2。</translation>
    </message>
    <message>
        <source>The search failed in every library: %1.</source>
        <translation>所有曲库的搜索都失败了：%1。</translation>
    </message>
    <message>
        <source>Leave a track whose file is already there, without fetching it (the default).</source>
        <translation>文件已存在时保留该音轨，不再下载（默认）。</translation>
    </message>
    <message>
        <source>Fetch a track whose file is already there again and replace the file (or force_overwrites in [songdl]).</source>
        <translation>文件已存在时重新下载该音轨并替换文件（也可在 [songdl] 中设 force_overwrites）。</translation>
    </message>
    <message>
        <source>Interrupted: %1 saved, %2 replaced, %3 already there, %4 failed, %5 stopped, %6 not started; %7 in %8.</source>
        <translation>已中断：已保存 %1 个，已替换 %2 个，已存在 %3 个，失败 %4 个，已停止 %5 个，未开始 %6 个；共 %7，用时 %8。</translation>
    </message>
    <message>
        <source>The same command goes on from here: the tracks already there are left as they are.</source>
        <translation>再次运行同一命令即可从这里继续：已存在的音轨保持不变。</translation>
    </message>
    <message>
        <source>The same command with --skip-existing added goes on from here.</source>
        <translation>在同一命令后加上 --skip-existing 再次运行，即可从这里继续。</translation>
    </message>
    <message>
        <source>%1 is left out of the playlist: the archive does not say where it was saved.</source>
        <translation>%1 未列入播放列表：存档没有记下它保存的位置。</translation>
    </message>
    <message>
        <source>%1 is left out of the playlist: its file &quot;%2&quot; is gone.</source>
        <translation>%1 未列入播放列表：它的文件“%2”已不在了。</translation>
    </message>
    <message>
        <source>Fetch the media at most RATE bytes a second in all, the running tracks sharing it: 500K, 2M (K, M, G: 1024 multiples; default: no limit).</source>
        <translation>媒体下载总共每秒至多 RATE 字节，由正在下载的曲目共享：500K、2M（K、M、G 为 1024 的倍数；默认不限速）。</translation>
    </message>
    <message>
        <source>RATE</source>
        <translation>RATE</translation>
    </message>
    <message>
        <source>--limit-rate wants %1, not &quot;%2&quot;.</source>
        <translation>--limit-rate 需要%1，而不是“%2”。</translation>
    </message>
    <message>
        <source>bytes a second like 500K, 2M or 100000 (0: no limit)</source>
        <translation>每秒字节数，如 500K、2M 或 100000（0 表示不限速）</translation>
    </message>
    <message>
        <source>progress   %1  %2 / %3  %4%  %5/s</source>
        <translation>进度      %1  %2 / %3  %4%  %5/s</translation>
    </message>
    <message>
        <source>progress   %1  %2  %3/s</source>
        <translation>进度      %1  %2  %3/s</translation>
    </message>
    <message>
        <source>The name template &quot;%1&quot; has no field songdl reads: fields are written {title}, not %(title)s.</source>
        <translation>名称模板“%1”中没有 songdl 认识的字段：字段写作 {title}，而不是 %(title)s。</translation>
    </message>
    <message>
        <source>The name template &quot;%1&quot; has none of {title} {id} {row} {query}: every song would get one name.</source>
        <translation>名称模板“%1”中没有 {title} {id} {row} {query} 中的任何一个：每首歌都会得到同一个名称。</translation>
    </message>
    <message>
        <source>Did you mean --%1?</source>
        <translation>是指 --%1 吗？</translation>
    </message>
    <message>
        <source>search QUERY</source>
        <translation>search 查询词</translation>
    </message>
    <message>
        <source>list the songs the service finds (at most 15)</source>
        <translation>列出服务找到的歌曲（最多 15 首）</translation>
    </message>
    <message>
        <source>get QUERY</source>
        <translation>get 查询词</translation>
    </message>
    <message>
        <source>search, then download the chosen rows (-n, default 0)</source>
        <translation>搜索后下载选中的行（-n，默认 0）</translation>
    </message>
    <message>
        <source>batch FILE</source>
        <translation>batch 文件</translation>
    </message>
    <message>
        <source>download the first song found for each line of FILE (- for standard input): a query, or LIBRARY&lt;TAB&gt;QUERY; blank lines and # comments skipped</source>
        <translation>为文件（- 表示标准输入）的每一行下载找到的第一首歌曲：一行一个查询词，或 曲库&lt;TAB&gt;查询词；跳过空行和 # 注释</translation>
    </message>
    <message>
        <source>Libraries: QQ 酷我 虾米 酷狗 百度 网易, or their keys qq kw xm kg bd wy (any letter case).</source>
        <translation>曲库：QQ 酷我 虾米 酷狗 百度 网易，或其代号 qq kw xm kg bd wy（不分大小写）。</translation>
    </message>
    <message>
        <source>Formats: 24AAC 128MP3 320MP3 APE MV (any letter case); several, best first, like APE/320MP3/128MP3: the first the song offers is taken.</source>
        <translation>格式：24AAC 128MP3 320MP3 APE MV（不分大小写）；可按优先顺序写多个，如 APE/320MP3/128MP3：取歌曲提供的第一个。</translation>
    </message>
    <message>
        <source>Settings: the section [songdl] of the settings file may set these defaults; the command line wins: %1.</source>
        <translation>设置：设置文件的 [songdl] 一节可以写下这些默认值；命令行优先：%1。</translation>
    </message>
    <message>
        <source>Retries: a search, a song&apos;s details, its media address and its media are each tried again after a refused or reset connection, a time limit, or HTTP 408, 429, 500, 502, 503 or 504: --retries 3 is up to 3 more attempts, 4 in all. The wait doubles from about 1 s up to 30 s, or is the Retry-After the service names (at most 120 s; a longer one fails at once). The media goes on from the bytes already fetched.</source>
        <translation>重试：搜索、歌曲详情、媒体地址和媒体在连接被拒绝或重置、超时，或 HTTP 408、429、500、502、503、504 时各自重试：--retries 3 表示最多再试 3 次，共 4 次。等待时间从约 1 秒起逐次加倍，最多 30 秒，或按服务给出的 Retry-After（最多 120 秒；更长则立即失败）。媒体从已获取的字节处继续。</translation>
    </message>
    <message>
        <source>Names (--name): {title} {singer} (every singer, joined by --singer-separator) {first_singer} {album} {library} {format} {ext} {id} {row} {query}; / between folders, {{ and }} for a brace; .{ext} is added when the last part has no {ext}. An empty field is 未知标题, 未知歌手, 未知专辑 or 未知 ({row} stays empty); an empty part is 未命名. A template holds {title}, {id}, {row} or {query}, which tell songs apart: without one every song would have one name.</source>
        <translation>名称（--name）：{title} {singer}（所有歌手，以 --singer-separator 连接）{first_singer} {album} {library} {format} {ext} {id} {row} {query}；文件夹之间用 /，{{ 和 }} 表示花括号；最后一段没有 {ext} 时补上 .{ext}。空字段为 未知标题、未知歌手、未知专辑 或 未知（{row} 保持为空）；空的一段为 未命名。模板须含 {title}、{id}、{row} 或 {query}，它们能区分歌曲：否则每首歌都会是同一个名称。</translation>
    </message>
    <message>
        <source>Exit status: 0 all saved or skipped, 1 some track failed or the output could not be written, 2 bad usage or settings, 128 + the signal when stopped (130 for Ctrl-C).</source>
        <translation>退出状态：0 全部已保存或跳过，1 有音轨失败或输出无法写入，2 用法或设置有误，被信号停止时为 128 + 信号编号（Ctrl-C 为 130）。</translation>
    </message>
    <message>
        <source>Several libraries: -l all, or a list like -l QQ,网易 (also a batch line&apos;s LIBRARY). search searches them at once and lists them in one table, rows numbered across them; a library whose search fails is named and the exit status is 1. get -n counts rows the same way; without -n, get and batch search them in turn and take row 0 of the first library (--prefer&apos;s first) whose song has a wanted format, without waiting for the later ones, and the saved line names it.</source>
        <translation>多个曲库：-l all，或像 -l QQ,网易 这样的列表（批量行的 LIBRARY 也可以）。search 同时搜索它们并列在一张表里，行号跨曲库连续编排；搜索失败的曲库会被指出，退出状态为 1。get -n 也这样数行；不带 -n 时，get 和 batch 依次搜索，取第一个（--prefer 优先）歌曲有所需格式的曲库的第 0 行，不等后面的曲库，保存行会写明是哪个曲库。</translation>
    </message>
    <message>
        <source>Commands:</source>
        <translation>命令：</translation>
    </message>
    <message>
        <source>Tell where each track would go and what would become of it, fetching no media and writing nothing.</source>
        <translation>说明每首音轨会存到哪里、结果如何，不获取媒体，不写入任何内容。</translation>
    </message>
    <message>
        <source>The same as --dry-run.</source>
        <translation>同 --dry-run。</translation>
    </message>
    <message>
        <source>--dry-run does not apply to search.</source>
        <translation>--dry-run 不适用于 search。</translation>
    </message>
    <message>
        <source>would save    %1  (%2)</source>
        <translation>将保存    %1（%2）</translation>
    </message>
    <message>
        <source>would replace %1  (%2)</source>
        <translation>将替换    %1（%2）</translation>
    </message>
    <message>
        <source>would skip    %1  (%2)</source>
        <translation>将跳过    %1（%2）</translation>
    </message>
    <message>
        <source>new file</source>
        <translation>新文件</translation>
    </message>
    <message>
        <source>already there</source>
        <translation>文件已存在</translation>
    </message>
    <message>
        <source>in the archive</source>
        <translation>已在记录文件中</translation>
    </message>
    <message>
        <source>same file as %1</source>
        <translation>与 %1 的文件同名</translation>
    </message>
    <message>
        <source>from %1</source>
        <translation>来自 %1</translation>
    </message>
    <message>
        <source>%1, %2</source>
        <translation>%1，%2</translation>
    </message>
    <message>
        <source>Dry run: %1 would be saved, %2 replaced, %3 skipped, %4 failed; nothing was fetched or written.</source>
        <translation>试运行：将保存 %1 个，将替换 %2 个，将跳过 %3 个，失败 %4 个；没有下载或写入任何内容。</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <comment>a library and why it failed</comment>
        <translation>%1：%2</translation>
    </message>
    <message>
        <source>; </source>
        <comment>between the causes of several libraries</comment>
        <translation>；</translation>
    </message>
    <message>
        <source>search</source>
        <comment>the step of a retry line</comment>
        <translation>搜索</translation>
    </message>
    <message>
        <source>details</source>
        <comment>the step of a retry line</comment>
        <translation>详情</translation>
    </message>
    <message>
        <source>address</source>
        <comment>the step of a retry line</comment>
        <translation>地址</translation>
    </message>
    <message>
        <source>media</source>
        <comment>the step of a retry line</comment>
        <translation>媒体</translation>
    </message>
    <message>
        <source>Unknown option &apos;%1&apos;.</source>
        <translation>未知选项“%1”。</translation>
    </message>
    <message>
        <source>Unknown options: %1.</source>
        <translation>未知选项：%1。</translation>
    </message>
</context>
</TS>
