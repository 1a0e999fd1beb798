// The transports' debugger output: with VEMOMPI_DEBUG set, one line on
// standard error per enrollment exchange and per report attempt, naming the
// address, the transport, the HTTP status, the bytes received, the time and
// the result; the card number of the body and of the reply never in clear.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/exchange.h"
#include "tests/support/http.h"
#include "tests/support/loopback.h"
#include "tests/support/tempdir.h"
#include "transport/HTTPTransport.h"
#include "transport/MPISocket.h"

namespace {

const char kCard[] = "4000000000000010";

// The body of an enrollment in its plain form, card number and all.
std::string PlainBody() {
    return std::string("mall_id=SHOP01&mall_name=Shop&mall_url=http://shop.example&cardnum=") + kCard +
           "&expiry_year=2029&expiry_month=07&totalprice=15000&installment=00&desc=&currency=KRW&ExtraParams=&"
           "VemoMPIParam=End";
}

// Standard error, redirected into a file while it lives.
class StderrCapture {
public:
    explicit StderrCapture(const std::string& path) : path_(path) {
        fd_ = ::open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
        saved_ = ::dup(STDERR_FILENO);
        ::dup2(fd_, STDERR_FILENO);
    }
    ~StderrCapture() { Restore(); }
    // Ends the capture and returns the lines written.
    std::vector<std::string> Lines() {
        Restore();
        std::vector<std::string> out;
        FILE* f = std::fopen(path_.c_str(), "r");
        if (f == nullptr) return out;
        std::string text;
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0) text.append(buf, n);
        std::fclose(f);
        all_ = text;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }
    const std::string& All() const { return all_; }

private:
    void Restore() {
        if (saved_ < 0) return;
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
        ::close(fd_);
        saved_ = -1;
    }
    std::string path_;
    std::string all_;
    int fd_ = -1;
    int saved_ = -1;
};

// The attempt lines among the captured ones.
std::vector<std::string> AttemptLines(const std::vector<std::string>& lines) {
    static const std::regex attempt(R"(^\[[A-Za-z_]+\] (exchange|report) .*)");
    std::vector<std::string> out;
    for (const std::string& l : lines)
        if (std::regex_match(l, attempt)) out.push_back(l);
    return out;
}

// Text for a regular expression that matches it literally.
std::string Literal(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (std::strchr("\\^$.|?*+()[]{}", c) != nullptr) out += '\\';
        out += c;
    }
    return out;
}

// The line as it must read, the time being any number.
::testing::AssertionResult LineIs(const std::string& line, const std::string& prefix, const std::string& kind,
                                  const std::string& address, const std::string& transport, int status, long bytes,
                                  int result, const std::string& error = "") {
    std::regex re(Literal(prefix + " " + kind + " " + address + " transport=" + transport +
                          " status=" + std::to_string(status) + " bytes=" + std::to_string(bytes) + " ms=") +
                  "[0-9]+" + Literal(" result=" + std::to_string(result) + (error.empty() ? "" : " error=" + error)));
    if (std::regex_match(line, re)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "line: " << line;
}

class TransportTrace : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        for (const char* v : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "no_proxy", "NO_PROXY"}) unsetenv(v);
    }
    void SetUp() override {
        ASSERT_EQ(helper.SocketInit(), 0);
        setenv("VEMOMPI_DEBUG", "1", 1);
    }
    void TearDown() override {
        unsetenv("VEMOMPI_DEBUG");
        helper.SocketClose(0);
    }
    std::string Path() const { return dir / "stderr.txt"; }
    CMPISocket helper;
    TempDir dir;
};

std::string Address(unsigned short port, const std::string& path) {
    return "http://127.0.0.1:" + std::to_string(port) + path;
}

}  // namespace

TEST_F(TransportTrace, OneLinePerExchangeOnBothTransportsWithoutTheCardNumber) {
    // The reply names the card too, as a careless server might.
    std::string body = std::string("<html><body>0|Enrolled|pareq|http://acs/|md|http://term/ ") + kCard + "</body></html>";
    std::string reply = httptest::Response(200, body);
    StderrCapture capture(Path());
    unsigned short socketPort = 0;
    {
        loopback::Server server(httptest::Reply(reply));
        socketPort = server.Port();
        auto ex = runtest::Run(HTTPThreadFunction_Socket_Normal, Address(server.Port(), "/mpi/enroll?pan=") + kCard,
                               PlainBody());
        ASSERT_TRUE(ex);
        EXPECT_STREQ(ex->m_szHTTPLastErrorMessage, "");
    }
    unsigned short wininetPort = 0;
    {
        loopback::Server server(httptest::Reply(reply));
        wininetPort = server.Port();
        auto ex = runtest::Run(HTTPThreadFunction_Wininet, Address(server.Port(), "/mpi/enroll#frag"), PlainBody());
        ASSERT_TRUE(ex);
        EXPECT_STREQ(ex->m_szHTTPLastErrorMessage, "");
    }
    std::vector<std::string> lines = AttemptLines(capture.Lines());
    ASSERT_EQ(lines.size(), 2u) << capture.All();
    // The socket counts header and body; the address loses its query.
    EXPECT_TRUE(LineIs(lines[0], "[HTTPThreadFunction_Socket_Normal]", "exchange", Address(socketPort, "/mpi/enroll"),
                       "socket", 200, static_cast<long>(reply.size()), 0));
    EXPECT_TRUE(LineIs(lines[1], "[HTTPThreadFunction_Wininet]", "exchange", Address(wininetPort, "/mpi/enroll"),
                       "WinINet", 200, static_cast<long>(body.size()), 0));
    EXPECT_EQ(capture.All().find(kCard), std::string::npos) << capture.All();
    EXPECT_EQ(capture.All().find("************0010"), std::string::npos) << "the body is not traced at all";
}

TEST_F(TransportTrace, FailedExchangesNameTheirStatusAndError) {
    unsigned short refused = loopback::UnusedPort();
    StderrCapture capture(Path());
    auto ex = runtest::Run(HTTPThreadFunction_Socket, Address(refused, "/mpi/enroll"), PlainBody());
    ASSERT_TRUE(ex);
    unsigned short port = 0;
    {
        loopback::Server server(httptest::Reply(httptest::Response(500, "<html><body>oops</body></html>")));
        port = server.Port();
        auto ex2 = runtest::Run(HTTPThreadFunction_Wininet_Normal, Address(port, "/mpi/enroll"), PlainBody());
        ASSERT_TRUE(ex2);
    }
    std::vector<std::string> lines = AttemptLines(capture.Lines());
    ASSERT_EQ(lines.size(), 2u) << capture.All();
    EXPECT_TRUE(LineIs(lines[0], "[HTTPThreadFunction_Socket]", "exchange", Address(refused, "/mpi/enroll"), "socket", 0,
                       0, 1, "SOCKET_CONNECT Error Code:-1"));
    EXPECT_TRUE(LineIs(lines[1], "[HTTPThreadFunction_Wininet_Normal]", "exchange", Address(port, "/mpi/enroll"),
                       "WinINet", 500, 0, 1,
                       "HttpQueryInfo HTTP_STATUS_OK Error (HTTP_QUERY_STATUS_CODE) (StatusCode  : 500)"));
    EXPECT_EQ(capture.All().find(kCard), std::string::npos);
}

TEST_F(TransportTrace, OneLinePerReportAttemptWithTheResultItGives) {
    std::string reply404 = httptest::Response(404, "no");
    std::string body = std::string("data1=card ") + kCard + "&data2=b&data3=c&ParamEnd=End";
    StderrCapture capture(Path());
    unsigned short port1 = 0, port2 = 0;
    {
        loopback::Server server(httptest::Reply(reply404));
        port1 = server.Port();
        auto rep = runtest::StartReport(SendHTTPPostData_S, "http://user:secret@127.0.0.1:" + std::to_string(port1) + "/report", body);
        ASSERT_TRUE(rep);
        EXPECT_EQ(runtest::WaitResult(rep->iThreadResult1), 404);
    }
    {
        loopback::Server server(httptest::Reply(httptest::Response(200, "ok")));
        port2 = server.Port();
        auto rep = runtest::StartReport(SendHTTPPostData_W, Address(port2, "/report"), body);
        ASSERT_TRUE(rep);
        EXPECT_EQ(runtest::WaitResult(rep->iThreadResult2), 200);
    }
    std::vector<std::string> lines = AttemptLines(capture.Lines());
    ASSERT_EQ(lines.size(), 2u) << capture.All();
    // The socket attempt reads the header block only; no user name or password shows.
    size_t headerBlock = reply404.find("\r\n\r\n") + 4;
    EXPECT_TRUE(LineIs(lines[0], "[SendHTTPPostData_S]", "report", Address(port1, "/report"), "socket", 404,
                       static_cast<long>(headerBlock), 404));
    EXPECT_TRUE(LineIs(lines[1], "[SendHTTPPostData_W]", "report", Address(port2, "/report"), "WinINet", 200, 0, 200));
    EXPECT_EQ(capture.All().find(kCard), std::string::npos);
    EXPECT_EQ(capture.All().find("secret"), std::string::npos);
}

TEST_F(TransportTrace, NothingWithoutTheVariable) {
    unsetenv("VEMOMPI_DEBUG");
    StderrCapture capture(Path());
    loopback::Server server(httptest::Reply(httptest::Response(200, "<html><body>x</body></html>")));
    auto ex = runtest::Run(HTTPThreadFunction_Socket_Normal, Address(server.Port(), "/mpi/enroll"), PlainBody());
    ASSERT_TRUE(ex);
    EXPECT_TRUE(AttemptLines(capture.Lines()).empty()) << capture.All();
}
