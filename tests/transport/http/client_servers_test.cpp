// THttpClient against real servers on loopback ports, each started for the test and stopped by its
// process id: nginx, Python's http.server, tinyproxy and ncat as proxies with Basic authorisation,
// and curl as the reference client.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/tempstate.h"
#include "transport/HttpClient.h"
#include "transport/http/httppeers.h"

using namespace httptest;

namespace {

std::string Pattern(size_t n, unsigned seed) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) {
        seed = seed * 1103515245u + 12345u;
        s[i] = static_cast<char>(seed >> 16);
    }
    return s;
}

bool WaitForExit(ChildProcess& p, int timeoutMs = 5000) {
    DWORD end = GetTickCount() + static_cast<DWORD>(timeoutMs);
    while (p.Running()) {
        if (static_cast<int>(end - GetTickCount()) <= 0) return false;
        usleep(10000);
    }
    return true;
}

// nginx with a prefix folder of its own, in the foreground, every path under the prefix.
class Nginx {
public:
    Nginx() {
        std::string prog = FindProgram({"/usr/sbin/nginx", "/usr/bin/nginx"});
        EXPECT_FALSE(prog.empty()) << "nginx is not installed (Debian package nginx-light)";
        if (prog.empty()) return;
        const std::string& d = tmp_.Dir();
        for (const char* sub : {"/www", "/logs", "/tmp"}) ::mkdir((d + sub).c_str(), 0755);
        large_ = Pattern(3 * 1024 * 1024 + 17, 7);
        testsupport::WriteAll(d + "/www/large.bin", large_);
        port_ = FreePort();
        const std::string p = std::to_string(port_);
        testsupport::WriteAll(d + "/nginx.conf",
                              "daemon off;\nmaster_process off;\nworker_processes 1;\n"
                              "pid " + d + "/nginx.pid;\nerror_log " + d + "/logs/error.log warn;\n"
                              "events { worker_connections 64; }\n"
                              "http {\n"
                              "  access_log off;\n"
                              "  client_body_temp_path " + d + "/tmp/body;\n"
                              "  proxy_temp_path " + d + "/tmp/proxy;\n"
                              "  fastcgi_temp_path " + d + "/tmp/fastcgi;\n"
                              "  uwsgi_temp_path " + d + "/tmp/uwsgi;\n"
                              "  scgi_temp_path " + d + "/tmp/scgi;\n"
                              "  default_type application/octet-stream;\n"
                              "  log_format body '$request_method $request_uri $content_length [$request_body]';\n"
                              "  server {\n"
                              "    listen 127.0.0.1:" + p + ";\n"
                              "    root " + d + "/www;\n"
                              "    location = /yollandi { default_type text/plain; return 200 \"YOLLANDI\"; }\n"
                              "    location = /yollandi-crlf { default_type text/plain; return 200 \"YOLLANDI\\r\\n\"; }\n"
                              "    location = /absolute { return 302 http://127.0.0.1:" + p + "/yollandi; }\n"
                              "    location = /relative { absolute_redirect off; return 302 /yollandi; }\n"
                              "    location = /fail { return 500; }\n"
                              "    location = /echo { access_log " + d + "/logs/body.log body; "
                              "proxy_pass http://127.0.0.1:" + p + "/yollandi; }\n"
                              "  }\n"
                              "}\n");
        proc_ = ChildProcess(prog, {"-p", d + "/", "-c", d + "/nginx.conf", "-e", d + "/logs/error.log"});
        EXPECT_TRUE(WaitForPort(port_)) << "nginx did not start: " << testsupport::ReadAll(d + "/logs/error.log");
    }
    ~Nginx() { proc_.Stop(); }
    int Port() const { return port_; }
    std::string Url(const std::string& path) const { return LocalUrl(port_, path); }
    const std::string& Large() const { return large_; }
    // The body log once nginx has written its line (it logs after the answer has gone).
    std::string BodyLog() const {
        std::string log;
        for (int i = 0; i < 200 && (log = testsupport::ReadAll(tmp_.Dir() + "/logs/body.log")).empty(); ++i)
            usleep(10000);
        return log;
    }

private:
    testsupport::TempState tmp_;
    int port_ = 0;
    std::string large_;
    ChildProcess proc_;
};

TEST(HttpClientServers, NginxFixedAnswersRedirectsAndErrors) {
    Nginx nginx;
    THttpClient c(nullptr);
    struct Case {
        const char* path;
        int code;            // 0: the request returns
        std::string text;    // LastReceived, or the exception's text
        std::string location;
    } cases[] = {
        {"/yollandi", 0, "YOLLANDI", ""},
        {"/yollandi-crlf", 0, "YOLLANDI\r\n", ""},
        {"/absolute", 0, "YOLLANDI", nginx.Url("/yollandi")},
        {"/relative", 0, "YOLLANDI", nginx.Url("/yollandi")},
        {"/missing", 404, "Not Found", ""},
        {"/fail", 500, "Internal Server Error", ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.path);
        int locations = 0;
        c.OnLocationChange = [&](TObject*) { ++locations; };
        c.URL = nginx.Url(k.path);
        auto [code, text] = Outcome(c, rqGet);
        EXPECT_EQ(code, k.code);
        if (k.code == 0) {
            EXPECT_EQ(c.LastReceived(), k.text);
            EXPECT_EQ(c.StatusCode(), 200);
            EXPECT_EQ(c.ContentType(), "text/plain");
        } else {
            EXPECT_EQ(text, k.text);
            EXPECT_EQ(c.StatusCode(), k.code);
        }
        EXPECT_EQ(locations, k.location.empty() ? 0 : 1);
        if (!k.location.empty()) {
            EXPECT_EQ(c.Location(), k.location);
        }
    }
}

TEST(HttpClientServers, NginxLargeBodyAndTheBodyOfAPost) {
    Nginx nginx;
    THttpClient c(nullptr);
    TMemoryStream rcvd;
    c.RcvdStream = &rcvd;
    c.URL = nginx.Url("/large.bin");
    c.Get();
    EXPECT_EQ(c.StatusCode(), 200);
    EXPECT_EQ(c.ContentLength(), static_cast<int>(nginx.Large().size()));
    EXPECT_EQ(c.BytesReceived(), static_cast<int>(nginx.Large().size()));
    EXPECT_TRUE(rcvd.Data() == nginx.Large()) << "the body arrives whole and in order";
    EXPECT_EQ(nginx.Large().substr(nginx.Large().size() - c.LastReceived().size()), c.LastReceived());

    // HEAD: the header only.
    rcvd.Clear();
    c.Head();
    EXPECT_EQ(c.StatusCode(), 200);
    EXPECT_EQ(c.ContentLength(), static_cast<int>(nginx.Large().size()));
    EXPECT_EQ(c.BytesReceived(), 0);
    EXPECT_EQ(c.LastReceived(), "");

    const std::string form = "telno=905320000000&mesaj=abc-&ip=1%2E2%2E3%2E4";
    TStringStream body(form);
    c.SendStream = &body;
    c.RcvdStream = nullptr;
    c.URL = nginx.Url("/echo");
    c.Post();
    EXPECT_EQ(c.LastReceived(), "YOLLANDI");
    EXPECT_EQ(nginx.BodyLog(), "POST /echo " + std::to_string(form.size()) + " [" + form + "]\n");
}

TEST(HttpClientServers, PythonHttpServerAnswersAPlainGet) {
    std::string python = FindProgram({"/usr/bin/python3"});
    ASSERT_FALSE(python.empty()) << "python3 is not installed";
    testsupport::TempState tmp;
    const std::string text = "Merhaba\r\nsecond line\n" + std::string(5000, 'z');
    testsupport::WriteAll(tmp.Path("hello.txt"), text);
    int port = FreePort();
    ChildProcess server(python, {"-m", "http.server", std::to_string(port), "--bind", "127.0.0.1", "--directory", tmp.Dir()});
    ASSERT_TRUE(WaitForPort(port, 10000)) << "http.server did not start";
    THttpClient c(nullptr);
    TMemoryStream rcvd;
    c.RcvdStream = &rcvd;
    c.URL = LocalUrl(port, "/hello.txt");
    c.Get();
    EXPECT_EQ(c.StatusCode(), 200);
    EXPECT_EQ(c.ReceivedHeaderLines()->Strings(0).substr(0, 12), "HTTP/1.0 200");
    EXPECT_EQ(c.ContentLength(), static_cast<int>(text.size()));
    EXPECT_EQ(c.ContentType(), "text/plain");
    EXPECT_EQ(rcvd.Data(), text);
    EXPECT_EQ(c.DocumentName(), "hello.txt");
    c.URL = LocalUrl(port, "/nothing-here");
    EXPECT_EQ(Outcome(c, rqGet).first, 404);
}

// The target behind a proxy: records the request the proxy forwards and answers it.
struct ProxiedTarget {
    std::string request;
    ScriptedPeer peer{[this](int fd) {
        request = ReadRequest(fd);
        WriteAll(fd, "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nYOLLANDI");
    }};
};

// Through a proxy that wants Basic authorisation: refused without the credentials, forwarded with
// them.
void CheckAuthorisingProxy(int proxyPort, const char* name) {
    SCOPED_TRACE(name);
    THttpClient c(nullptr);
    c.Proxy = "127.0.0.1";
    c.ProxyPort = std::to_string(proxyPort);
    {
        ProxiedTarget unused;
        c.URL = LocalUrl(unused.peer.Port(), "/a/b.asp?x=1");
        auto [code, text] = Outcome(c, rqGet);
        EXPECT_EQ(code, 407);
        EXPECT_EQ(c.StatusCode(), 407);
        // Unblock the target that was never reached.
        int fd = testsupport::ConnectLoopback(unused.peer.Port());
        WriteAll(fd, "GET / HTTP/1.0\r\n\r\n");
        ReadToEnd(fd, nullptr, 2000);
        ::close(fd);
    }
    ProxiedTarget target;
    c.ProxyUsername = "tester";
    c.ProxyPassword = "pw123";
    const std::string form = "isim=tolvar-x&mesaj=y";
    TStringStream body(form);
    c.SendStream = &body;
    c.URL = LocalUrl(target.peer.Port(), "/a/b.asp?x=1");
    c.Post();
    EXPECT_EQ(c.StatusCode(), 200);
    EXPECT_EQ(c.LastReceived(), "YOLLANDI");
    target.peer.Join();
    EXPECT_EQ(FirstLine(target.request).substr(0, 20), "POST /a/b.asp?x=1 HT") << target.request;
    EXPECT_NE(HeaderLine(target.request, "Host:").find("127.0.0.1"), std::string::npos);
    EXPECT_EQ(target.request.substr(target.request.find("\r\n\r\n") + 4), form);
}

TEST(HttpClientServers, TinyproxyWithBasicAuth) {
    std::string prog = FindProgram({"/usr/bin/tinyproxy", "/usr/sbin/tinyproxy"});
    ASSERT_FALSE(prog.empty()) << "tinyproxy is not installed (Debian package tinyproxy)";
    testsupport::TempState tmp;
    int port = FreePort();
    testsupport::WriteAll(tmp.Path("tinyproxy.conf"),
                          "Port " + std::to_string(port) +
                              "\nListen 127.0.0.1\nTimeout 30\nMaxClients 8\nAllow 127.0.0.1\n"
                              "BasicAuth tester pw123\nDisableViaHeader Yes\nLogLevel Critical\n"
                              "LogFile \"" + tmp.Path("tinyproxy.log") + "\"\n");
    ChildProcess proxy(prog, {"-d", "-c", tmp.Path("tinyproxy.conf")});
    ASSERT_TRUE(WaitForPort(port)) << "tinyproxy did not start";
    CheckAuthorisingProxy(port, "tinyproxy");
}

TEST(HttpClientServers, NcatHttpProxyWithProxyAuth) {
    std::string prog = FindProgram({"/usr/bin/ncat"});
    ASSERT_FALSE(prog.empty()) << "ncat is not installed (Debian package ncat)";
    int port = FreePort();
    ChildProcess proxy(prog, {"-l", "127.0.0.1", std::to_string(port), "-k", "--proxy-type", "http", "--proxy-auth",
                              "tester:pw123"});
    ASSERT_TRUE(WaitForPort(port)) << "ncat did not start";
    CheckAuthorisingProxy(port, "ncat");
}

// curl as the reference: the same request, side by side, directly and through a proxy.
TEST(HttpClientServers, RequestLinesSideBySideWithCurl) {
    std::string curl = FindProgram({"/usr/bin/curl", "/bin/curl"});
    ASSERT_FALSE(curl.empty()) << "curl is not installed (Debian package curl)";
    auto capture = [](std::string& into) {
        return [&into](int fd) {
            into = ReadRequest(fd);
            WriteAll(fd, "HTTP/1.0 200 OK\r\n\r\nYOLLANDI");
        };
    };
    struct Side {
        std::string ours, theirs;
    };
    // Directly, with a user and password in the URL.
    Side direct;
    {
        ScriptedPeer oursPeer(capture(direct.ours)), curlPeer(capture(direct.theirs));
        THttpClient c(nullptr);
        c.URL = "http://tester:pw123@127.0.0.1:" + oursPeer.PortText() + "/a/b.asp?x=1";
        c.Get();
        ChildProcess p(curl, {"-v", "--http1.0", "-s", "-o", "/dev/null",
                              "http://tester:pw123@127.0.0.1:" + curlPeer.PortText() + "/a/b.asp?x=1"});
        ASSERT_TRUE(WaitForExit(p));
    }
    EXPECT_EQ(FirstLine(direct.ours), "GET /a/b.asp?x=1 HTTP/1.0");
    EXPECT_EQ(FirstLine(direct.ours), FirstLine(direct.theirs));
    EXPECT_EQ(HeaderLine(direct.ours, "Authorization:"), HeaderLine(direct.theirs, "Authorization:"));
    // Both name the host; curl adds the port, the client sends the host alone.
    EXPECT_EQ(HeaderLine(direct.ours, "Host:"), "Host: 127.0.0.1");
    EXPECT_EQ(HeaderLine(direct.theirs, "Host:").substr(0, 16), "Host: 127.0.0.1:");

    // Through a proxy (the scripted peer plays the proxy), with proxy credentials.
    Side proxied;
    const std::string target = "http://127.0.0.1:8080/a/b.asp?x=1";
    {
        ScriptedPeer oursPeer(capture(proxied.ours)), curlPeer(capture(proxied.theirs));
        THttpClient c(nullptr);
        c.URL = target;
        c.Proxy = "http://127.0.0.1";
        c.ProxyPort = oursPeer.PortText();
        c.ProxyUsername = "tester";
        c.ProxyPassword = "pw123";
        c.Get();
        ChildProcess p(curl, {"-v", "--http1.0", "-s", "-o", "/dev/null", "-x",
                              "http://127.0.0.1:" + curlPeer.PortText(), "-U", "tester:pw123", target});
        ASSERT_TRUE(WaitForExit(p));
    }
    EXPECT_EQ(FirstLine(proxied.ours), "GET " + target + " HTTP/1.0");
    EXPECT_EQ(FirstLine(proxied.ours), FirstLine(proxied.theirs));
    EXPECT_EQ(HeaderLine(proxied.ours, "Proxy-Authorization:"), HeaderLine(proxied.theirs, "Proxy-Authorization:"));
    EXPECT_EQ(HeaderLine(proxied.ours, "Host:"), "Host: 127.0.0.1");
    EXPECT_EQ(HeaderLine(proxied.theirs, "Host:"), "Host: 127.0.0.1:8080");
}

}  // namespace
