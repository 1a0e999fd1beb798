// The authentication entry up to its dialog, through the scripting interface:
// what every call resets, the Winsock retry, the argument check in its order
// with both failure texts, and the limits of the stores. No call here gets
// as far as a dialog; the runs are in test_get_pareq_run.cpp.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "control/VemoMPIOCXAuth.h"
#include "crypto/MPIMask.h"
#include "platform/winsock/winsock.h"
#include "tests/support/dispatch.h"
#include "tests/support/tempdir.h"

using script::Arg;
using script::Call;
using script::Get;

namespace {

const char16_t* const kResultProperties[] = {u"Code1", u"Msg1", u"PaReq",   u"AcsUrl",  u"Md",      u"Md64", u"Code2",
                                             u"Msg2",  u"Cavv", u"Eci",     u"CavvAlg", u"TermUrl", u"realPan", u"json"};

// Arguments that pass the check, in their order.
std::vector<Arg> GoodArgs() {
    return {u"SHOP01", u"Corner Shop", u"4111222233334444", u"2029", u"07", u"15000", u"00", u"coffee",
            u"http://127.0.0.1:9/mpi/enroll"};
}

bool AllZero(const char* p, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (p[i] != 0) return false;
    return true;
}

class GetPAReq : public ::testing::Test {
protected:
    void SetUp() override {
        unsetenv("LC_ALL");
        unsetenv("LC_MESSAGES");
        setenv("LANG", "en_US.UTF-8", 1);
        // No SSL provider to look at.
        setenv("VEMOMPI_SYSTEM_DIR", dir.path().c_str(), 1);
        ctrl = new CVemoMPIOCXCtrl();
    }
    void TearDown() override {
        ctrl->Release();
        WSASetStartupErrorForTesting(0);
        unsetenv("VEMOMPI_SYSTEM_DIR");
        setenv("LANG", "en_US.UTF-8", 1);
    }
    LONG Run(const std::vector<Arg>& args) {
        script::Result r = Call(ctrl, u"GetPAReq2", args);
        EXPECT_EQ(r.hr, S_OK);
        return r.Long();
    }
    // The call with argument i replaced; expected to be refused.
    void ExpectRefused(size_t i, const std::u16string& value, const char* why) {
        std::vector<Arg> args = GoodArgs();
        args[i] = value;
        EXPECT_EQ(Run(args), GETPAREQ_ERROR_ARGUMENT) << "argument " << i + 1 << ": " << why;
        EXPECT_STREQ(ctrl->m_Msg1, GETPAREQ_MSG_ARGUMENT_EN);
        EXPECT_STREQ(ctrl->m_Code1, "");
        EXPECT_EQ(ctrl->m_iAuthState, STATE_VEREQ);
    }
    void ExpectRefusedKorean(size_t i, const std::u16string& value) {
        std::vector<Arg> args = GoodArgs();
        args[i] = value;
        EXPECT_EQ(Run(args), GETPAREQ_ERROR_ARGUMENT);
        EXPECT_STREQ(ctrl->m_Msg1, GETPAREQ_MSG_ARGUMENT_KO);
    }
    TempDir dir;
    CVemoMPIOCXCtrl* ctrl = nullptr;
};

}  // namespace

TEST_F(GetPAReq, EveryArgumentButTheDescriptionMustBeGiven) {
    for (size_t i = 0; i < 9; ++i)
        if (i != 7) ExpectRefused(i, u"", "empty");
}

TEST_F(GetPAReq, LongestValuesAndOneMore) {
    // The longest value that passes of each argument is in test_get_pareq_run.cpp,
    // where it reaches the server; here the one character more.
    const size_t longest[] = {GETPAREQ_MAX_ID,     GETPAREQ_MAX_NAME,   GETPAREQ_MAX_PAN,
                              GETPAREQ_MAX_EXPIRY_YEAR, GETPAREQ_MAX_EXPIRY_MONTH, GETPAREQ_MAX_AMOUNT,
                              GETPAREQ_MAX_INSTALLMENT, GETPAREQ_MAX_DESC, GETPAREQ_MAX_URL};
    const size_t expected[] = {23, 64, 47, 4, 2, 47, 4, 1023, 1023};
    for (size_t i = 0; i < 9; ++i) {
        EXPECT_EQ(longest[i], expected[i]) << "argument " << i + 1;
        ExpectRefused(i, std::u16string(longest[i] + 1, u'7'), "one character too many");
    }
    // Lengths are bytes of the ANSI text: three Korean characters are six.
    setenv("LANG", "ko_KR.UTF-8", 1);
    ExpectRefusedKorean(3, u"\uAC00\uAC00\uAC00");
}

TEST_F(GetPAReq, TheTextNullIsRefused) {
    // "(null)" is six characters: the merchant id, name, card number, amount
    // and server address admit that length, so only the text itself can
    // refuse it there. (The expiry year and month and the installment admit
    // at most 4, 2 and 4 characters; any six-character text is refused there
    // for its length, so the "(null)" rule cannot be seen on them.) The
    // refusal must name the argument that holds "(null)": a later argument is
    // bad as well where there is one, so that a call that let "(null)" pass
    // is refused for that one instead. The same text in capitals passes
    // (test_get_pareq_run.cpp).
    static std::vector<std::string> lines;
    lines.clear();
    MPISetTraceSinkForTesting([](const char* line) { lines.emplace_back(line); });
    struct Case {
        size_t i;
        size_t later;  // the later argument made bad, or 9 for none
        const char16_t* laterValue;
    } const cases[] = {{0, 4, u"123"}, {1, 4, u"123"}, {2, 4, u"123"}, {5, 6, u"12345"}, {8, 9, nullptr}};
    for (const Case& k : cases) {
        std::vector<Arg> args = GoodArgs();
        args[k.i] = u"(null)";
        if (k.later < 9) args[k.later] = k.laterValue;
        lines.clear();
        EXPECT_EQ(Run(args), GETPAREQ_ERROR_ARGUMENT) << "argument " << k.i + 1;
        EXPECT_STREQ(ctrl->m_Msg1, GETPAREQ_MSG_ARGUMENT_EN);
        std::string expected = "[CVemoMPIOCXCtrl::GetPAReq2] Input Parameter invalid (" + std::to_string(k.i + 1) + ")";
        bool named = false;
        for (const std::string& line : lines) named = named || line == expected;
        EXPECT_TRUE(named) << "argument " << k.i + 1 << " was refused for \"(null)\", not another";
    }
    MPISetTraceSinkForTesting(nullptr);
    // The three short ones refuse any six characters.
    for (size_t i : {3u, 4u, 6u}) ExpectRefused(i, u"(nulx)", "too long");
}

TEST_F(GetPAReq, KoreanSystemsGetTheKoreanText) {
    setenv("LANG", "ko_KR.UTF-8", 1);
    std::vector<Arg> args = GoodArgs();
    args[4] = u"123";
    EXPECT_EQ(Run(args), GETPAREQ_ERROR_ARGUMENT);
    EXPECT_STREQ(ctrl->m_Msg1, GETPAREQ_MSG_ARGUMENT_KO);
    EXPECT_EQ(Get(ctrl, u"Msg1").Text(), u"\uC5D0\uB7EC : \uC785\uB825\uAC12 \uC624\uB958");
}

TEST_F(GetPAReq, EachCallStartsFromNothing) {
    for (const char16_t* name : kResultProperties) ASSERT_EQ(script::Put(ctrl, name, u"left over"), S_OK);
    for (char* store : {ctrl->m_szMallID, ctrl->m_szMallName, ctrl->m_szCardNum, ctrl->m_szTotalPrice,
                        ctrl->m_szInstallment})
        std::memset(store, 'Z', 20);
    std::memset(ctrl->m_szExpiryYear, 'Z', sizeof(ctrl->m_szExpiryYear));
    std::memset(ctrl->m_szExpiryMonth, 'Z', sizeof(ctrl->m_szExpiryMonth));
    std::memset(ctrl->m_szDesc, 'Z', sizeof(ctrl->m_szDesc));
    std::strcpy(ctrl->m_szServerUrl, "http://old/");
    std::strcpy(ctrl->m_szPrimaryUrl, "http://old/");
    ctrl->m_iAuthState = STATE_COMPLETE;
    ASSERT_EQ(Call(ctrl, u"SetTimeOut", {700}).hr, S_OK);

    std::vector<Arg> args = GoodArgs();
    args[8] = std::u16string(1024, u'u');
    EXPECT_EQ(Run(args), GETPAREQ_ERROR_ARGUMENT);
    for (const char16_t* name : kResultProperties)
        EXPECT_EQ(Get(ctrl, name).Text(), std::u16string(name) == u"Msg1" ? u"Error : Input Parameter invalid" : u"")
            << "property dispid " << script::IdOf(ctrl, name);
    EXPECT_TRUE(AllZero(ctrl->m_szMallID, sizeof(ctrl->m_szMallID)));
    EXPECT_TRUE(AllZero(ctrl->m_szMallName, sizeof(ctrl->m_szMallName)));
    EXPECT_TRUE(AllZero(ctrl->m_szCardNum, sizeof(ctrl->m_szCardNum)));
    EXPECT_TRUE(AllZero(ctrl->m_szExpiryYear, sizeof(ctrl->m_szExpiryYear)));
    EXPECT_TRUE(AllZero(ctrl->m_szExpiryMonth, sizeof(ctrl->m_szExpiryMonth)));
    EXPECT_TRUE(AllZero(ctrl->m_szTotalPrice, sizeof(ctrl->m_szTotalPrice)));
    EXPECT_TRUE(AllZero(ctrl->m_szInstallment, sizeof(ctrl->m_szInstallment)));
    EXPECT_TRUE(AllZero(ctrl->m_szDesc, sizeof(ctrl->m_szDesc)));
    EXPECT_STREQ(ctrl->m_szServerUrl, "");
    EXPECT_STREQ(ctrl->m_szPrimaryUrl, "");
    EXPECT_EQ(ctrl->m_nTimeOut, 700);
    EXPECT_EQ(ctrl->m_iAuthState, STATE_VEREQ);
}

TEST_F(GetPAReq, DefaultWaitPageUnlessThePageSetOne) {
    // A refused call has no MPI address to take a host from: nothing is set.
    std::vector<Arg> bad = GoodArgs();
    bad[0] = u"";
    EXPECT_EQ(Run(bad), GETPAREQ_ERROR_ARGUMENT);
    EXPECT_STREQ(ctrl->m_szWaitUrl, "");

    ASSERT_EQ(Call(ctrl, u"SetWaitUrl", {u"http://shop.example/wait.html"}).hr, S_OK);
    EXPECT_EQ(Run(bad), GETPAREQ_ERROR_ARGUMENT);
    EXPECT_STREQ(ctrl->m_szWaitUrl, "http://shop.example/wait.html");
    EXPECT_FALSE(ctrl->m_bDefaultWaitUrl);
}

TEST_F(GetPAReq, DefaultWaitPageIsOnTheMpiServiceHost) {
    struct Case {
        const char* mpi;
        const char* wait;
    } const cases[] = {
        {"http://127.0.0.1:8080/mpi/enroll", "http://127.0.0.1:8080/VemoMPI/Wait.html"},
        {"http://mpi.example/mpi/enroll?x=1#f", "http://mpi.example/VemoMPI/Wait.html"},
        {"HTTP://Mpi.Example", "http://Mpi.Example/VemoMPI/Wait.html"},
        {"http://mpi.example:/enroll", "http://mpi.example/VemoMPI/Wait.html"},
        {"http://mpi.example?q", "http://mpi.example/VemoMPI/Wait.html"},
        // The secure service keeps its scheme and port.
        {"https://mpi.example/enroll", "https://mpi.example/VemoMPI/Wait.html"},
        {"HTTPS://mpi.example:8443/enroll", "https://mpi.example:8443/VemoMPI/Wait.html"},
        // No user name or password goes on.
        {"http://user:secret@mpi.example:81/enroll", "http://mpi.example:81/VemoMPI/Wait.html"},
        {"http://[::1]:8080/enroll", "http://[::1]:8080/VemoMPI/Wait.html"},
        {"http://[::1]/enroll", "http://[::1]/VemoMPI/Wait.html"},
        // No host to take: the empty page.
        {"mpi.example/enroll", NO_WAIT_URL},
        {"ftp://mpi.example/enroll", NO_WAIT_URL},
        {"httpx://mpi.example/", NO_WAIT_URL},
        {"http:/mpi.example/", NO_WAIT_URL},
        {"http:///enroll", NO_WAIT_URL},
        {"http://:80/enroll", NO_WAIT_URL},
        {"http://user@/enroll", NO_WAIT_URL},
        {"http://mpi.example:x/", NO_WAIT_URL},
        {"http://mpi.example:0/", NO_WAIT_URL},
        {"http://mpi.example:65536/", NO_WAIT_URL},
        {"http://[::1/", NO_WAIT_URL},
        {"http://[]/", NO_WAIT_URL},
        {"http://[::1]x/", NO_WAIT_URL},
        {"http://mpi example/", NO_WAIT_URL},
        {"", NO_WAIT_URL},
    };
    for (const Case& k : cases) {
        char out[1024];
        std::memset(out, 'Z', sizeof(out));
        BOOL made = MakeDefaultWaitUrl(k.mpi, out, sizeof(out));
        EXPECT_STREQ(out, k.wait) << k.mpi;
        EXPECT_EQ(made != FALSE, std::strcmp(k.wait, NO_WAIT_URL) != 0) << k.mpi;
    }

    // The longest result that fits its buffer, and one character more.
    const std::string prefix = "http://", path = "/VemoMPI/Wait.html";
    std::string host(1023 - prefix.size() - path.size(), 'h');
    char out[1024];
    EXPECT_TRUE(MakeDefaultWaitUrl((prefix + host + "/enroll").c_str(), out, sizeof(out)));
    EXPECT_EQ(std::string(out), prefix + host + path);
    EXPECT_FALSE(MakeDefaultWaitUrl((prefix + host + "h/enroll").c_str(), out, sizeof(out)));
    EXPECT_STREQ(out, NO_WAIT_URL);
    // An output too small even for the empty page gets nothing in it.
    char tiny[4] = {'Z', 'Z', 'Z', 'Z'};
    EXPECT_FALSE(MakeDefaultWaitUrl("http://mpi.example/", tiny, sizeof(tiny)));
    EXPECT_EQ(tiny[0], '\0');
    EXPECT_EQ(tiny[1], 'Z');
}

TEST_F(GetPAReq, WinsockIsRetriedBeforeAnyArgumentIsLookedAt) {
    ctrl->Release();
    int base = WSAStartupCountForTesting();
    WSASetStartupErrorForTesting(WSASYSNOTREADY);
    ctrl = new CVemoMPIOCXCtrl();
    ASSERT_NE(ctrl->m_nSocketInitError, 0);
    ASSERT_EQ(script::Put(ctrl, u"Msg1", u"left over"), S_OK);

    std::vector<Arg> bad = GoodArgs();
    bad[0] = u"";
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_EQ(Run(bad), GETPAREQ_ERROR_WINSOCK);
        EXPECT_STREQ(ctrl->m_Msg1, "") << "no argument was looked at";
        EXPECT_EQ(ctrl->m_iAuthState, STATE_VEREQ);
        EXPECT_EQ(ctrl->m_nSocketInitError, WSASYSNOTREADY);
        EXPECT_STREQ(ctrl->m_szWaitUrl, "") << "no MPI address was taken";
    }
    EXPECT_EQ(WSAStartupCountForTesting(), base);

    // Once the start-up succeeds the call goes on, and the control owns that use.
    WSASetStartupErrorForTesting(0);
    EXPECT_EQ(Run(bad), GETPAREQ_ERROR_ARGUMENT);
    EXPECT_EQ(ctrl->m_nSocketInitError, 0);
    EXPECT_EQ(WSAStartupCountForTesting(), base + 1);
    EXPECT_EQ(Run(bad), GETPAREQ_ERROR_ARGUMENT);
    EXPECT_EQ(WSAStartupCountForTesting(), base + 1) << "started once";
    ctrl->Release();
    ctrl = new CVemoMPIOCXCtrl();
    EXPECT_EQ(WSAStartupCountForTesting(), base + 1) << "the retried start-up was ended with its control";
}

namespace {

// Dialogs as RunAuthDialog meets them: one that cannot be created, one that
// records how it was run.
struct UncreatableDialog {
    explicit UncreatableDialog(void*) {}
    static void* operator new(size_t, const std::nothrow_t&) noexcept { return nullptr; }
    static void operator delete(void*) noexcept {}
    void SetControl(CVemoMPIOCXCtrl*) { ADD_FAILURE() << "never created"; }
    INT_PTR DoModal() { return 99; }
};

struct RecordingDialog {
    static inline int destroyed = 0;
    static inline bool hadParent = true;
    static inline CVemoMPIOCXCtrl* controlAtRun = nullptr;
    explicit RecordingDialog(void* parent) { hadParent = parent != nullptr; }
    ~RecordingDialog() { ++destroyed; }
    void SetControl(CVemoMPIOCXCtrl* c) { control = c; }
    INT_PTR DoModal() {
        controlAtRun = control;
        return -7;
    }
    CVemoMPIOCXCtrl* control = nullptr;
};

}  // namespace

TEST_F(GetPAReq, DialogRunsWithItsControlAndNoParent) {
    EXPECT_EQ(RunAuthDialog<UncreatableDialog>(ctrl), 0) << "a dialog that cannot be created gives 0";
    EXPECT_EQ(RunAuthDialog<RecordingDialog>(ctrl), -7) << "the modal result unchanged";
    EXPECT_FALSE(RecordingDialog::hadParent);
    EXPECT_EQ(RecordingDialog::controlAtRun, ctrl);
    EXPECT_EQ(RecordingDialog::destroyed, 1);
}
