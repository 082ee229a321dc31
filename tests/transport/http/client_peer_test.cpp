// THttpClient against scripted loopback peers: the bytes of the request, answers cut in every
// way, the order of the events inside Post, failures, time-outs and redirects.
#include <time.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "transport/HttpClient.h"
#include "transport/http/httppeers.h"

using namespace httptest;

namespace {

const std::string DefaultAccept = "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*\r\n";
const std::string DefaultAgent = "User-Agent: Mozilla/3.0 (compatible)\r\n";

// CPU time of the calling thread.
double ThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Reads until `marker` has arrived (or the stream ends).
std::string ReadUntil(int fd, const std::string& marker) {
    std::string in;
    while (in.find(marker) == std::string::npos) {
        std::string more = ReadN(fd, 1);
        if (more.empty()) break;
        in += more;
    }
    return in;
}

// A POST body of `size` bytes of "x", made as it is read and never held in memory.
class TMadeForm : public TStream {
public:
    explicit TMadeForm(std::int64_t size) : FSize(size) {}
    std::int64_t Read(void* buffer, std::int64_t count) override {
        const std::int64_t n = std::min(count, FSize - FPos);
        if (n <= 0) return 0;
        std::memset(buffer, 'x', static_cast<size_t>(n));
        FPos += n;
        return n;
    }
    std::int64_t Write(const void*, std::int64_t) override { return 0; }
    std::int64_t Seek(std::int64_t offset, int origin) override {
        FPos = (origin == soFromBeginning ? 0 : origin == soFromCurrent ? FPos : FSize) + offset;
        return FPos;
    }
    std::int64_t Size() override { return FSize; }

private:
    std::int64_t FSize;
    std::int64_t FPos = 0;
};

// One request that moves more than 2^31 bytes each way over loopback (about a second): the body
// and sent counts stop at 2^31 - 1, the socket's read count wraps modulo 2^32, nothing overflows
// and every byte is handed on.
TEST(HttpClientPeer, CountersPastTwoGigabytesNeitherOverflowNorStall) {
    constexpr std::int64_t Big = (std::int64_t{1} << 31) + 3 * 8192 + 5;
    const std::string head = "HTTP/1.0 200 OK\r\n\r\n";
    ScriptedPeer peer([&](int fd) {
        ReadUntil(fd, "\r\n\r\n");
        std::vector<char> buf(1 << 20, 'y');
        for (std::int64_t left = Big; left > 0;) {
            ssize_t r = ::recv(fd, buf.data(), static_cast<size_t>(std::min<std::int64_t>(left, buf.size())), 0);
            if (r <= 0) return;
            left -= r;
        }
        WriteAll(fd, head);
        for (std::int64_t left = Big; left > 0;) {
            ssize_t w = ::send(fd, buf.data(), static_cast<size_t>(std::min<std::int64_t>(left, buf.size())),
                               MSG_NOSIGNAL);
            if (w <= 0) return;
            left -= w;
        }
    });
    THttpClient c(nullptr);
    TMadeForm form(Big);
    c.SendStream = &form;
    std::int64_t docBytes = 0;
    int readCount = 0;
    c.OnDocData = [&](TObject*, const void*, int len) { docBytes += len; };
    c.OnDocEnd = [&](TObject*) { readCount = c.CtrlSocket()->ReadCount(); };
    c.URL = LocalUrl(peer.Port(), "/");
    c.Post();
    EXPECT_EQ(c.StatusCode(), 200);
    EXPECT_EQ(docBytes, Big);
    EXPECT_EQ(c.BytesReceived(), INT32_MAX);
    EXPECT_EQ(c.BytesSent(), INT32_MAX);
    EXPECT_EQ(readCount, static_cast<int>(static_cast<std::uint32_t>(Big + static_cast<std::int64_t>(head.size()))));
}

TEST(HttpClientPeer, PostSendsItsHeaderInOrderAndEndsWithStateChangeThenRequestDone) {
    const std::string form = "telno=905320000000&mesaj=abc-&ip=1%2E2%2E3%2E4";
    std::string request;
    ScriptedPeer peer([&](int fd) {
        request = ReadRequest(fd);
        WriteAll(fd, "HTTP/1.1 200 OK\r\nContent-Type: Text/HTML\r\nContent-Length: 8\r\n\r\nYOLLANDI");
    });
    THttpClient c(nullptr);
    Events ev;
    ev.Attach(c);
    TStringStream body(form);
    TMemoryStream rcvd;
    c.SendStream = &body;
    c.RcvdStream = &rcvd;
    c.URL = LocalUrl(peer.Port(), "/marendo/tolvar1.asp");
    c.OnRequestDone = [&](TObject*, THttpRequest kind, WORD error) {
        ev.log.push_back("done " + std::to_string(kind) + " " + std::to_string(error));
        EXPECT_EQ(c.LastReceived(), "YOLLANDI") << "the answer is final when OnRequestDone runs";
        EXPECT_EQ(c.StatusCode(), 200);
    };
    c.Post();
    ev.log.push_back("returned");

    EXPECT_EQ(request, "POST /marendo/tolvar1.asp HTTP/1.0\r\n" + DefaultAccept +
                           "Content-Type: application/x-www-form-urlencoded\r\n" + DefaultAgent +
                           "Host: 127.0.0.1\r\nContent-Length: " + std::to_string(form.size()) + "\r\n\r\n" + form);
    EXPECT_EQ(c.LastReceived(), "YOLLANDI");
    EXPECT_EQ(c.StatusCode(), 200);
    EXPECT_EQ(c.ReasonPhrase(), "OK");
    EXPECT_EQ(c.ContentType(), "text/html");
    EXPECT_EQ(c.ContentLength(), 8);
    EXPECT_EQ(c.BytesReceived(), 8);
    EXPECT_EQ(c.BytesSent(), static_cast<int>(form.size()));
    EXPECT_EQ(c.DocumentName(), "tolvar1.asp");
    EXPECT_EQ(rcvd.Data(), "YOLLANDI");
    EXPECT_EQ(ev.docData, std::vector<int>{8});
    EXPECT_EQ(ev.Count("doc begin"), 1);
    EXPECT_EQ(ev.Count("doc end"), 1);
    std::vector<std::string> states;
    for (auto& l : ev.log)
        if (l.rfind("state", 0) == 0) states.push_back(l);
    EXPECT_EQ(states, (std::vector<std::string>{"state 1", "state 3", "state 4", "state 2", "state 5", "state 6",
                                                "state 0"}));
    ASSERT_GE(ev.log.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(ev.log.end() - 3, ev.log.end()),
              (std::vector<std::string>{"state 0", "done 2 0", "returned"}));
    EXPECT_EQ(c.State(), hsReady);
}

// What LastReceived holds, however the answer is cut.
TEST(HttpClientPeer, LastReceivedForAnswersCutEveryWay) {
    struct Case {
        const char* name;
        std::vector<std::string> writes;  // each a write of its own, with a pause between
        bool trickleFirst;                // the first write goes a byte at a time
        std::string last;
        int status;
        std::string contentType;
        std::vector<int> chunks;
    } cases[] = {
        {"body in the header's write", {"HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nYOLLANDI"}, false,
         "YOLLANDI", 200, "text/plain", {8}},
        {"line end after the text", {"HTTP/1.0 200 OK\r\n\r\nYOLLANDI\r\n"}, false, "YOLLANDI\r\n", 200, "", {10}},
        {"body in a later write", {"HTTP/1.0 200 OK\r\n\r\n", "YOLLANDI"}, false, "YOLLANDI", 200, "", {8}},
        {"no body", {"HTTP/1.0 204 No Content\r\n\r\n"}, false, "", 204, "", {}},
        {"header split a byte at a time", {"HTTP/1.1 201 Created\r\nContent-Type: A/B\r\n\r\n", "body"}, true,
         "body", 201, "a/b", {4}},
        {"no header", {"<HTML>\r\nline2\r\nlast"}, false, "line2", 0, "text/html", {6, 5}},
        {"no header, then a block", {"<html>\r\nA\r\npart", "REST\r\n"}, false, "partREST\r\n", 0, "text/html",
         {6, 1, 10}},
        {"bad numbers set nothing", {"HTTP/1.0 200 OK\r\nContent-Length: 12a\r\nContent-Type: text/plain\r\n\r\nok"},
         false, "ok", 200, "text/plain", {2}},
        {"zero bytes hide nothing", {std::string("HTTP/1.0 200 OK\r\nX-A: a\0b\r\nContent-Type: text/plain\r\n\r\nok", 57)},
         false, "ok", 200, "text/plain", {2}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // A later write waits until the client has taken the earlier one, so each is a receive
        // of its own.
        std::atomic<int> headerEnds{0};
        ScriptedPeer peer([&](int fd) {
            ReadRequest(fd);
            for (size_t i = 0; i < k.writes.size(); ++i) {
                if (i > 0) {
                    for (int wait = 0; wait < 500 && headerEnds.load() == 0; ++wait) usleep(10000);
                    usleep(20000);
                }
                if (i == 0 && k.trickleFirst) {
                    for (char ch : k.writes[i]) {
                        WriteAll(fd, std::string(1, ch));
                        usleep(2000);
                    }
                } else {
                    WriteAll(fd, k.writes[i]);
                }
            }
        });
        THttpClient c(nullptr);
        Events ev;
        ev.Attach(c);
        c.OnHeaderEnd = [&](TObject*) {
            ev.log.push_back("header end");
            ++headerEnds;
        };
        c.URL = LocalUrl(peer.Port(), "/");
        c.Get();
        EXPECT_EQ(c.LastReceived(), k.last);
        EXPECT_EQ(c.StatusCode(), k.status);
        EXPECT_EQ(c.ContentType(), k.contentType);
        EXPECT_EQ(ev.docData, k.chunks);
        EXPECT_EQ(ev.Count("doc end"), k.chunks.empty() ? 0 : 1);
        EXPECT_EQ(ev.Count("done 1 0"), 1);
        if (std::string(k.name) == "bad numbers set nothing") {
            EXPECT_EQ(c.ContentLength(), -1);
        }
        if (std::string(k.name) == "zero bytes hide nothing") {
            ASSERT_EQ(c.ReceivedHeaderLines()->Count(), 3);
            EXPECT_EQ(c.ReceivedHeaderLines()->Strings(1), std::string("X-A: a\0b", 8));
        }
    }
}

TEST(HttpClientPeer, LargeBodyReachesTheStreamWhileLastReceivedKeepsTheTail) {
    std::string body;
    for (int i = 0; body.size() < 100000; ++i) body += std::to_string(i) + ",";
    ScriptedPeer peer([&](int fd) {
        ReadRequest(fd);
        WriteAll(fd, "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
    });
    THttpClient c(nullptr);
    TMemoryStream rcvd;
    c.RcvdStream = &rcvd;
    c.URL = LocalUrl(peer.Port(), "/big");
    c.Get();
    EXPECT_EQ(rcvd.Data(), body);
    EXPECT_EQ(c.BytesReceived(), static_cast<int>(body.size()));
    EXPECT_EQ(c.ContentLength(), static_cast<int>(body.size()));
    ASSERT_FALSE(c.LastReceived().empty());
    EXPECT_LT(c.LastReceived().size(), body.size());
    EXPECT_LE(c.LastReceived().size(), 8192u);
    EXPECT_EQ(body.substr(body.size() - c.LastReceived().size()), c.LastReceived());
}

TEST(HttpClientPeer, HeaderFieldsCookiesChallengesAndRanges) {
    ScriptedPeer peer([&](int fd) {
        ReadRequest(fd);
        WriteAll(fd,
                 "HTTP/1.0 206 Partial\r\n"
                 "Set-Cookie: a=1; path=/\r\n"
                 "set-cookie: b=2\r\n"
                 "SET-COOKIE:c=3\r\n"
                 "WWW-Authenticate: Basic realm=\"x\"\r\n"
                 "Content-Range: bytes 100-199/500\r\n"
                 "Accept-Ranges: bytes\r\n"
                 "Content-Type: TEXT/HTML\r\n"
                 "\r\n<p>");
    });
    THttpClient c(nullptr);
    Events ev;
    ev.Attach(c);
    c.AuthChallenges()->Add("earlier");
    c.URL = LocalUrl(peer.Port(), "/files/setup.exe");
    c.ContentRangeBegin = "100";
    c.Get();
    EXPECT_EQ(ev.cookies, (std::vector<std::string>{"a=1; path=/", "b=2", "c=3"}));
    ASSERT_EQ(c.AuthChallenges()->Count(), 2) << "challenges are never emptied";
    EXPECT_EQ(c.AuthChallenges()->Strings(1), "Basic realm=\"x\"");
    EXPECT_EQ(c.ContentRangeBegin, "100");
    EXPECT_EQ(c.ContentRangeEnd, "199");
    EXPECT_EQ(c.AcceptRanges(), "bytes");
    EXPECT_EQ(c.ContentType(), "text/html");
    EXPECT_EQ(c.DocumentName(), "setup.htm") << "an .exe that is a page is named as one";
    EXPECT_EQ(c.ReceivedHeaderLines()->Count(), 8);
}

// Answers that end the request on the client's side while the server keeps the connection open:
// an error status (the client closes after the status line) and a line longer than the buffer.
TEST(HttpClientPeer, ErrorStatusAndOverlongLineCloseAndRaiseAfterRequestDone) {
    struct Case {
        std::string answer;
        int code;
        const char* text;
    } cases[] = {
        {"HTTP/1.0 404 Not Found\r\nContent-Type: text/html\r\n\r\n", 404, "Not Found"},
        {"HTTP/1.0 200 OK\r\nX-Long: " + std::string(9000, 'a'), 4, "HTTP line too long"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        DWORD closedAfter = 0;
        ScriptedPeer peer([&](int fd) {
            ReadRequest(fd);
            DWORD start = GetTickCount();
            WriteAll(fd, k.answer);
            ReadToEnd(fd, nullptr, 5000);  // the server never closes: the client does
            closedAfter = GetTickCount() - start;
        });
        THttpClient c(nullptr);
        Events ev;
        ev.Attach(c);
        c.URL = LocalUrl(peer.Port(), "/missing");
        auto [code, text] = Outcome(c, rqGet);
        ev.log.push_back("raised");
        EXPECT_EQ(code, k.code);
        EXPECT_EQ(text, k.text);
        EXPECT_EQ(c.StatusCode(), 404);
        EXPECT_EQ(c.State(), hsReady);
        EXPECT_NE(ev.Index("done 1 0"), -1);
        EXPECT_LT(ev.Index("done 1 0"), ev.Index("raised"));
        peer.Join();
        EXPECT_LT(closedAfter, 3000u);
    }
}

TEST(HttpClientPeer, CloseWithoutAnswerLeavesNoEarlierAnswer) {
    SequencePeer peer(2, [](int i, int fd) {
        ReadRequest(fd);
        if (i == 0) WriteAll(fd, "HTTP/1.0 200 OK\r\n\r\nYOLLANDI");
    });
    THttpClient c(nullptr);
    c.URL = LocalUrl(peer.Port(), "/");
    c.Get();
    ASSERT_EQ(c.LastReceived(), "YOLLANDI");
    auto [code, text] = Outcome(c, rqGet);
    EXPECT_EQ(code, 5) << "a close before any byte is no answer";
    EXPECT_EQ(text, "Invalid HTTP answer: empty reply from server");
    EXPECT_EQ(c.LastReceived(), "") << "a silent close is never judged by the earlier answer";
}

TEST(HttpClientPeer, InactivityEndsAStuckRequestButEveryByteResetsIt) {
    ScriptedPeer silent([](int fd) {
        ReadRequest(fd);
        ReadToEnd(fd, nullptr, 5000);
    });
    THttpClient c(nullptr);
    Events ev;
    ev.Attach(c);
    c.InactivityTimeout = 500;
    c.URL = LocalUrl(silent.Port(), "/");
    DWORD start = GetTickCount();
    const double cpuBefore = ThreadCpuMs();
    auto [code, text] = Outcome(c, rqGet);
    const double cpu = ThreadCpuMs() - cpuBefore;
    DWORD took = GetTickCount() - start;
    EXPECT_LT(cpu, 250.0) << "the wait sleeps in the queue's wait instead of spinning";
    EXPECT_EQ(code, 404);
    EXPECT_EQ(text, SocketErrorText(10060) + " (Error #10060)");
    EXPECT_EQ(ev.Count("done 1 10060"), 1);
    EXPECT_GE(took, 490u);
    EXPECT_LT(took, 3000u);

    // An answer that trickles in for longer than the time-out, but never pauses that long.
    const std::string answer = "HTTP/1.0 200 OK\r\n\r\nYOLLANDI";
    ScriptedPeer slow([&](int fd) {
        ReadRequest(fd);
        for (char ch : answer) {
            WriteAll(fd, std::string(1, ch));
            usleep(40000);
        }
    });
    c.URL = LocalUrl(slow.Port(), "/");
    start = GetTickCount();
    EXPECT_EQ(Outcome(c, rqGet).first, 0);
    EXPECT_GT(GetTickCount() - start, 600u);
    EXPECT_EQ(c.StatusCode(), 200);
    EXPECT_EQ(c.BytesReceived(), 8);
}

TEST(HttpClientPeer, TimeOutEndsAPostWhoseBodyNoLongerLeaves) {
    std::atomic<bool> stop{false};
    ScriptedPeer peer(
        [&](int) {
            // Never reads: the body fills the socket buffers and stops.
            for (int i = 0; i < 500 && !stop; ++i) usleep(10000);
        },
        4096);
    TStringStream body(std::string(8 << 20, 'b'));
    THttpClient c(nullptr);
    c.InactivityTimeout = 300;
    c.SendStream = &body;
    c.URL = LocalUrl(peer.Port(), "/");
    DWORD start = GetTickCount();
    auto [code, text] = Outcome(c, rqPost);
    DWORD took = GetTickCount() - start;
    stop = true;
    EXPECT_EQ(code, 404);
    EXPECT_EQ(text, SocketErrorText(10060) + " (Error #10060)");
    EXPECT_LT(took, 3000u) << "what is still queued to send is not waited for";
    EXPECT_GT(c.BytesSent(), 0);
    EXPECT_LT(c.BytesSent(), 8 << 20);
}

TEST(HttpClientPeer, FailuresBeforeAnyAnswer) {
    struct Case {
        const char* name;
        std::string url;
        std::string proxy;
        std::string proxyPort;
        int doneError;
        std::string reason;
    } cases[] = {
        {"refused port", LocalUrl(FreePort(), "/"), "", "80", 10061,
         SocketErrorText(10061) + " (Error #10061)"},
        {"no host in the URL", "http:///x", "", "80", 10022, "can't resolve hostname to IP address"},
        {"no host in the URL, through a proxy", "http:///x", "127.0.0.1", "3128", 10022,
         "can't resolve hostname to IP address"},
        {"no host in the proxy", "http://example.org/", "http://", "80", 10022,
         "can't resolve hostname to IP address"},
        {"port that is no number", "http://127.0.0.1:abc/", "", "80", 10022,
         "can't connect: " + SocketErrorText(10022) + " (Error #10022)"},
        {"empty proxy port", "http://example.org/", "127.0.0.1", "", 10022,
         "can't connect: " + SocketErrorText(10022) + " (Error #10022)"},
        {"unknown host", "http://no-such-host.invalid/", "", "80", -1, "can't resolve hostname to IP address"},
    };
    // One client for all: no code of an earlier failure may show through.
    THttpClient c(nullptr);
    Events ev;
    ev.Attach(c);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ev.log.clear();
        c.URL = k.url;
        c.Proxy = k.proxy;
        c.ProxyPort = k.proxyPort;
        auto [code, text] = Outcome(c, rqGet);
        EXPECT_EQ(code, 404);
        EXPECT_EQ(text, k.reason);
        EXPECT_EQ(c.StatusCode(), 404);
        if (k.doneError >= 0) {
            EXPECT_EQ(c.DoneError(), k.doneError);
        } else {
            EXPECT_NE(c.DoneError(), 0);
        }
        EXPECT_EQ(ev.Count("done 1 " + std::to_string(c.DoneError())), 1);
        EXPECT_EQ(c.State(), hsReady) << "the client is idle again, never busy for ever";
    }
}

TEST(HttpClientPeer, BusyAndNothingToPostAreRefusedWhileTheRequestGoesOn) {
    ScriptedPeer peer([](int fd) {
        ReadRequest(fd);
        WriteAll(fd, "HTTP/1.0 200 OK\r\n\r\nYOLLANDI");
    });
    THttpClient c(nullptr);
    EXPECT_EQ(Outcome(c, rqPost), (std::pair<int, std::string>{2, "HTTP component has nothing to post"}));
    std::pair<int, std::string> second;
    c.OnSessionConnected = [&](TObject*) { second = Outcome(c, rqGet); };
    c.URL = LocalUrl(peer.Port(), "/");
    c.Get();
    EXPECT_EQ(second, (std::pair<int, std::string>{1, "HTTP component is busy"}));
    EXPECT_EQ(c.LastReceived(), "YOLLANDI");
}

TEST(HttpClientPeer, AbortDuringTheLookupAndDuringTheBody) {
    THttpClient c(nullptr);
    Events ev;
    ev.Attach(c);
    // A window of the test whose message aborts: as a button or a timer would, from the pump.
    constexpr UINT AbortNow = WM_USER + 77;
    HWND w = AllocateHWnd([&](TMessage& m) {
        if (m.Msg == AbortNow) c.Abort();
    });
    c.OnStateChange = [&](TObject*) {
        ev.log.push_back("state " + std::to_string(c.State()));
        if (c.State() == hsDnsLookup) PostMessageA(w, AbortNow, 0, 0);
    };
    c.URL = "http://localhost:" + std::to_string(FreePort()) + "/";
    auto [code, text] = Outcome(c, rqGet);
    EXPECT_EQ(code, 404);
    EXPECT_EQ(text, "Connection aborted on request");
    EXPECT_EQ(ev.Count("done 1 3"), 1);
    EXPECT_EQ(ev.Count("state 7"), 1);
    EXPECT_EQ(ev.Count("state 4"), 0) << "the lookup never completes";

    // During the body, from the client's own event.
    ScriptedPeer peer([](int fd) {
        ReadRequest(fd);
        WriteAll(fd, "HTTP/1.0 200 OK\r\n\r\npart of it");
        ReadToEnd(fd, nullptr, 5000);
    });
    ev.log.clear();
    c.OnStateChange = nullptr;
    c.OnDocData = [&](TObject*, const void*, int) { c.Abort(); };
    c.URL = LocalUrl(peer.Port(), "/");
    std::tie(code, text) = Outcome(c, rqGet);
    EXPECT_EQ(code, 404);
    EXPECT_EQ(text, "Connection aborted on request");
    EXPECT_EQ(ev.Count("done 1 3"), 1);
    EXPECT_EQ(ev.Count("doc end"), 1);

    // Abort on an idle client closes a socket left open and reports nothing.
    ScriptedPeer idle([](int fd) { ReadToEnd(fd, nullptr, 3000); });
    c.CtrlSocket()->SetAddr("127.0.0.1");
    c.CtrlSocket()->SetPort(idle.PortText());
    c.CtrlSocket()->Connect();
    ASSERT_TRUE(PumpUntil([&] { return c.CtrlSocket()->State() == wsConnected; }));
    ev.log.clear();
    c.Abort();
    EXPECT_EQ(c.CtrlSocket()->State(), wsClosed);
    PumpFor(50);
    EXPECT_EQ(ev.log.size(), 0u);
    EXPECT_EQ(c.State(), hsReady);
    DeallocateHWnd(w);
}

TEST(HttpClientPeer, PostBodyGoesInChunksOfTheSendBuffer) {
    std::string request;
    ScriptedPeer peer([&](int fd) {
        request = ReadRequest(fd);
        WriteAll(fd, "HTTP/1.0 200 OK\r\n\r\nYOLLANDI");
    });
    std::string form(10000, 'x');
    for (size_t i = 0; i < form.size(); ++i) form[i] = static_cast<char>('a' + i % 26);
    TStringStream body(form);
    THttpClient c(nullptr);
    Events ev;
    ev.Attach(c);
    c.SendStream = &body;
    c.URL = LocalUrl(peer.Port(), "/post");
    c.Post();
    EXPECT_EQ(ev.sendData, (std::vector<int>{8193, 1807}));
    int b = ev.Index("send begin");
    ASSERT_NE(b, -1);
    EXPECT_EQ(std::vector<std::string>(ev.log.begin() + b, ev.log.begin() + b + 4),
              (std::vector<std::string>{"send begin", "send data", "send data", "send end"}));
    EXPECT_EQ(HeaderLine(request, "Content-Length:"), "Content-Length: 10000");
    EXPECT_EQ(request.substr(request.find("\r\n\r\n") + 4), form);
}

TEST(HttpClientPeer, CommandHandlerMayEmptyALineAndTheOptionalLinesFollowTheProperties) {
    std::string request;
    ScriptedPeer peer([&](int fd) {
        request = ReadUntil(fd, "Range: bytes=-500\r\n\r\n");
        WriteAll(fd, "HTTP/1.0 200 OK\r\n\r\n");
    });
    THttpClient c(nullptr);
    c.URL = "http://tester:secret@127.0.0.1:" + peer.PortText() + "/a/b.asp?x=1";
    c.Reference = "http://ref/";
    c.Sender = "me@example.org";
    c.NoCache = true;
    c.Cookie = "k=v";
    c.ModifiedSince = 37320.58552083333;  // 5 March 2002 14:03:09
    c.ContentRangeEnd = "500";
    c.ProxyUsername = "not sent without a proxy";
    c.OnCommand = [](TObject*, std::string& s) {
        if (s.rfind("Referer:", 0) == 0) s.clear();
    };
    c.Get();
    EXPECT_EQ(request, "GET /a/b.asp?x=1 HTTP/1.0\r\nFrom: me@example.org\r\n" + DefaultAccept + "\r\n" + DefaultAgent +
                           "Host: 127.0.0.1\r\nPragma: no-cache\r\n"
                           "If-Modified-Since: Tue, 05 Mar 2002 14:03:09 GMT\r\n"
                           "Authorization: Basic dGVzdGVyOnNlY3JldA==\r\nCookie: k=v\r\nRange: bytes=-500\r\n\r\n");
    EXPECT_EQ(c.Username, "tester");
    EXPECT_EQ(c.Password, "secret");
    EXPECT_EQ(c.DocumentName(), "b.asp");
    EXPECT_EQ(c.ContentRangeEnd, "") << "the range is asked for once";
}

TEST(HttpClientPeer, RedirectsRelativeAndByPathSendTheWholeBodyAgain) {
    const std::string form = "isim=tolvar-a&mesaj=b";
    std::vector<std::string> requests(3);
    SequencePeer peer(3, [&](int i, int fd) {
        requests[i] = ReadRequest(fd);
        if (i == 0) WriteAll(fd, "HTTP/1.1 302 Found\r\nLocation: new.asp\r\n\r\nmoved");
        if (i == 1) WriteAll(fd, "HTTP/1.1 302 Found\r\nLOCATION: /x\r\n\r\n");
        if (i == 2) WriteAll(fd, "HTTP/1.0 200 OK\r\n\r\nYOLLANDI");
    });
    TStringStream body(form);
    THttpClient c(nullptr);
    Events ev;
    ev.Attach(c);
    c.SendStream = &body;
    c.URL = LocalUrl(peer.Port(), "/marendo/banamail.asp");
    c.Post();
    const std::string origin = "http://127.0.0.1:" + peer.PortText();
    EXPECT_EQ(FirstLine(requests[0]), "POST /marendo/banamail.asp HTTP/1.0");
    EXPECT_EQ(FirstLine(requests[1]), "POST " + origin + "/marendo/new.asp HTTP/1.0");
    EXPECT_EQ(HeaderLine(requests[1], "Host:"), "Host: 127.0.0.1");
    EXPECT_EQ(FirstLine(requests[2]), "POST /x HTTP/1.0");
    for (auto& r : requests) {
        EXPECT_EQ(HeaderLine(r, "Content-Length:"), "Content-Length: " + std::to_string(form.size()));
        EXPECT_EQ(r.substr(r.find("\r\n\r\n") + 4), form) << "each attempt sends the body in full";
    }
    EXPECT_EQ(c.Location(), origin + "/x");
    EXPECT_EQ(ev.Count("location " + origin + "/marendo/new.asp"), 1);
    EXPECT_EQ(ev.Count("location " + origin + "/x"), 1);
    EXPECT_EQ(ev.Count("done 2 0"), 1) << "a redirect does not end the request";
    EXPECT_EQ(ev.Count("header begin"), 3);
    EXPECT_EQ(c.LastReceived(), "YOLLANDI");
    EXPECT_EQ(c.ReceivedHeaderLines()->Count(), 5) << "the lines of every attempt accumulate";
}

TEST(HttpClientPeer, RedirectLoopStopsAfterTwentyRedirects) {
    SequencePeer peer(1 + THttpClient::MaxRedirects, [](int, int fd) {
        ReadRequest(fd);
        WriteAll(fd, "HTTP/1.0 302 Found\r\nLocation: /loop\r\n\r\n");
    });
    THttpClient c(nullptr);
    Events ev;
    ev.Attach(c);
    c.InactivityTimeout = 3000;
    c.URL = LocalUrl(peer.Port(), "/loop");
    auto [code, text] = Outcome(c, rqGet);
    EXPECT_EQ(code, 404);
    EXPECT_EQ(text, "too many redirects");
    EXPECT_EQ(ev.Count("location http://127.0.0.1:" + peer.PortText() + "/loop"), THttpClient::MaxRedirects);
    EXPECT_EQ(ev.Count("done 1 0"), 1);
    peer.Join();
    EXPECT_EQ(peer.Accepted(), 1 + THttpClient::MaxRedirects);
}

TEST(HttpClientPeer, OwnerExceptionsStillEndTheRequest) {
    ScriptedPeer peer([](int fd) {
        ReadRequest(fd);
        WriteAll(fd, "HTTP/1.0 200 OK\r\n\r\nYOLLANDI");
    });
    THttpClient c(nullptr);
    Events ev;
    ev.Attach(c);
    c.InactivityTimeout = 3000;
    c.OnDocEnd = [](TObject*) { throw Exception("handler fault"); };
    c.URL = LocalUrl(peer.Port(), "/");
    EXPECT_EQ(Outcome(c, rqGet).first, 0);
    EXPECT_EQ(ev.Count("done 1 0"), 1);

    // A body that cannot be read fails the request instead of passing for an empty answer.
    struct BrokenStream : TMemoryStream {
        std::int64_t Read(void*, std::int64_t) override { throw EReadError("Stream read error"); }
    } broken;
    ScriptedPeer peer2([](int fd) { ReadToEnd(fd, nullptr, 3000); });
    c.OnDocEnd = nullptr;
    c.SendStream = &broken;
    c.URL = LocalUrl(peer2.Port(), "/");
    EXPECT_EQ(Outcome(c, rqPost), (std::pair<int, std::string>{404, "Stream read error"}));
}

TEST(HttpClientPeer, MultiThreadedPumpsOnlyTheThreadQueue) {
    ScriptedPeer peer([](int fd) {
        ReadRequest(fd);
        WriteAll(fd, "HTTP/1.0 200 OK\r\n\r\nYOLLANDI");
    });
    THttpClient c(nullptr);
    c.SetMultiThreaded(true);
    EXPECT_TRUE(c.CtrlSocket()->MultiThreaded);
    c.URL = LocalUrl(peer.Port(), "/");
    c.Get();
    EXPECT_EQ(c.LastReceived(), "YOLLANDI");
}

}  // namespace
