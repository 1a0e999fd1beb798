// The address of the site whose page holds the control, asked of the
// container through a client site as a browser would answer it.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

#include "control/VemoMPIOCXCtrl.h"

namespace {

// A moniker whose display name cannot be had.
class BrokenMoniker final : public IMoniker {
public:
    HRESULT QueryInterface(REFIID, void** ppv) override {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++ref; }
    ULONG Release() override { return --ref; }
    HRESULT GetDisplayName(IBindCtx*, IMoniker*, LPOLESTR* ppsz) override {
        *ppsz = nullptr;
        return E_FAIL;
    }
    std::atomic<ULONG> ref{1};
};

// The container's site: names the page with a URL moniker, or fails.
class TestSite final : public IOleClientSite {
public:
    enum class Mode { Page, NoMoniker, NoDisplayName };

    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (riid == IID_IUnknown || riid == IID_IOleClientSite) {
            *ppv = static_cast<IOleClientSite*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++ref; }
    ULONG Release() override { return --ref; }  // lives on the test's stack
    HRESULT SaveObject() override { return E_NOTIMPL; }
    HRESULT GetMoniker(DWORD dwAssign, DWORD dwWhich, IMoniker** ppmk) override {
        assign = dwAssign;
        which = dwWhich;
        ++calls;
        switch (mode) {
            case Mode::NoMoniker:
                *ppmk = nullptr;
                return E_NOTIMPL;
            case Mode::NoDisplayName:
                broken.AddRef();
                *ppmk = &broken;
                return S_OK;
            case Mode::Page:
                break;
        }
        return CreateURLMoniker(nullptr, page.c_str(), ppmk);
    }
    HRESULT GetContainer(IOleContainer** pp) override {
        *pp = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT ShowObject() override { return S_OK; }
    HRESULT OnShowWindow(BOOL) override { return S_OK; }
    HRESULT RequestNewObjectLayout() override { return E_NOTIMPL; }

    std::u16string page;
    Mode mode = Mode::Page;
    std::atomic<ULONG> ref{1};
    DWORD assign = 0, which = 0;
    int calls = 0;
    BrokenMoniker broken;
};

class HostPageUrl : public ::testing::Test {
protected:
    void SetUp() override {
        unsetenv("LC_ALL");
        unsetenv("LC_MESSAGES");
        setenv("LANG", "en_US.UTF-8", 1);
        ctrl = new CVemoMPIOCXCtrl();
        ctrl->SetClientSite(&site);
    }
    void TearDown() override {
        ctrl->Release();
        EXPECT_EQ(site.ref.load(), 1u) << "the control released its site";
        EXPECT_EQ(site.broken.ref.load(), 1u) << "the moniker was released";
        setenv("LANG", "en_US.UTF-8", 1);
    }
    // The result and the output for a page address.
    std::pair<int, std::string> Ask(const std::u16string& page, size_t size = LOCAL_URL_SIZE) {
        site.page = page;
        std::string out(size + 32, 'Q');
        int rc = ctrl->GetIWebPointer_Url(out.data(), size);
        EXPECT_EQ(out.substr(size), std::string(32, 'Q')) << "written past the output";
        return {rc, std::string(out.c_str())};
    }
    TestSite site;
    CVemoMPIOCXCtrl* ctrl = nullptr;
};

}  // namespace

TEST_F(HostPageUrl, SiteAddressIsSchemeAndHostName) {
    struct Case {
        const char16_t* page;
        const char* site;
    } cases[] = {
        {u"https://Shop.Example.com:8443/cart/checkout.jsp?step=2", "https://Shop.Example.com"},
        {u"http://shop.example/", "http://shop.example"},
        {u"http://shop.example", "http://shop.example"},
        {u"HTTP://WWW.SHOP.EXAMPLE/Pay.html", "http://WWW.SHOP.EXAMPLE"},
        {u"HtTpS://mixed.example", "https://mixed.example"},
        {u"http:///three/slashes", "http://three"},
        {u"http:noslash.example/x", "http://noslash.example"},
        {u"http://192.0.2.10:8080/", "http://192.0.2.10"},
        {u"https://[2001:db8::1]:8443/pay", "https://[2001:db8::1]"},
        // The host name alone, never what surrounds it.
        {u"http://buyer:secret@shop.example/pay", "http://shop.example"},
        {u"http://shop.example?order=1", "http://shop.example"},
        {u"http://shop.example#top", "http://shop.example"},
    };
    for (const Case& c : cases) {
        auto [rc, out] = Ask(c.page);
        EXPECT_EQ(rc, 0) << out;
        EXPECT_EQ(out, c.site);
    }
    EXPECT_EQ(site.assign, static_cast<DWORD>(OLEGETMONIKER_TEMPFORUSER));
    EXPECT_EQ(site.which, static_cast<DWORD>(OLEWHICHMK_CONTAINER));
}

TEST_F(HostPageUrl, PageFromAFileGivesThePlaceholder) {
    for (const char16_t* page : {u"file:///C:/shop/index.html", u"FILE://server/share/page.htm", u"file:"}) {
        auto [rc, out] = Ask(page);
        EXPECT_EQ(rc, 0);
        EXPECT_EQ(out, LOCAL_FILE_SITE_URL);
    }
}

TEST_F(HostPageUrl, NoAddressGivesUnknownUrl) {
    for (const char16_t* page : {u"about:blank", u"ftp://files.example/", u"httpx://shop.example/", u"", u"http://",
                                 u"https://", u"http:////", u"http://:8080/", u"http://user@/", u"https://[2001:db8::1",
                                 u"http:", u"htt"}) {
        auto [rc, out] = Ask(page);
        EXPECT_EQ(rc, 1) << out;
        EXPECT_EQ(out, "Unknown URL");
    }
}

TEST_F(HostPageUrl, ContainerThatCannotNameThePage) {
    site.mode = TestSite::Mode::NoMoniker;
    EXPECT_EQ(Ask(u"http://ignored/"), std::make_pair(1, std::string("Unknown URL")));
    site.mode = TestSite::Mode::NoDisplayName;
    EXPECT_EQ(Ask(u"http://ignored/"), std::make_pair(1, std::string("Unknown URL")));
}

TEST_F(HostPageUrl, ControlWithoutSiteLeavesTheOutputAlone) {
    ctrl->SetClientSite(nullptr);
    EXPECT_EQ(site.ref.load(), 1u);
    EXPECT_EQ(ctrl->GetClientSite(), nullptr);
    auto [rc, out] = Ask(u"http://shop.example/");
    EXPECT_EQ(rc, 1);
    EXPECT_EQ(out, std::string(LOCAL_URL_SIZE + 32, 'Q')) << "not a byte written";
    EXPECT_EQ(site.calls, 0);

    CVemoMPIOCXCtrl* bare = new CVemoMPIOCXCtrl();
    char buf[16] = "untouched";
    EXPECT_EQ(bare->GetIWebPointer_Url(buf), 1);
    EXPECT_STREQ(buf, "untouched");
    bare->Release();
}

TEST_F(HostPageUrl, SiteIsKeptWithAReferenceAndReplaced) {
    EXPECT_EQ(ctrl->GetClientSite(), &site);
    EXPECT_EQ(site.ref.load(), 2u);
    TestSite other;
    ctrl->SetClientSite(&other);
    EXPECT_EQ(site.ref.load(), 1u);
    EXPECT_EQ(other.ref.load(), 2u);
    ctrl->SetClientSite(&site);
    EXPECT_EQ(other.ref.load(), 1u);
}

TEST_F(HostPageUrl, LimitsOfTheOutputAndWorkBuffers) {
    // The output holds 1023 characters: prefix and host must fit whole.
    EXPECT_EQ(Ask(u"https://" + std::u16string(1015, u'h') + u"/").first, 0);
    EXPECT_EQ(Ask(u"https://" + std::u16string(1016, u'h') + u"/"), std::make_pair(1, std::string("Unknown URL")));
    EXPECT_EQ(Ask(u"http://" + std::u16string(1016, u'h')).first, 0);
    EXPECT_EQ(Ask(u"http://" + std::u16string(1017, u'h')).first, 1);

    // A long page address is cut to 2047 characters; the host before the cut is whole.
    auto [rc, out] = Ask(u"https://shop.example/" + std::u16string(5000, u'p'));
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(out, "https://shop.example");
    // A host name that runs past the cut is not guessed at, even when the output could take the part kept.
    EXPECT_EQ(Ask(u"http://" + std::u16string(3000, u'h'), 4096).first, 1);
    EXPECT_EQ(Ask(u"http://" + std::u16string(2040, u'h'), 4096).first, 0) << "2047 characters in all";
    EXPECT_EQ(Ask(u"http://" + std::u16string(2041, u'h'), 4096).first, 1);

    // A smaller output than the control's own: cut texts, nothing past it.
    EXPECT_EQ(Ask(u"about:blank", 8), std::make_pair(1, std::string("Unknown")));
    EXPECT_EQ(Ask(u"http://shop.example/", 19), std::make_pair(1, std::string("Unknown URL")));
    EXPECT_EQ(Ask(u"http://shop.example/", 20), std::make_pair(0, std::string("http://shop.example")));
    EXPECT_EQ(Ask(u"file:///x", 10).first, 1);
}

TEST_F(HostPageUrl, AddressInTheAnsiCodePage) {
    EXPECT_EQ(Ask(u"http://caf\u00E9.example/").second, "http://caf\xE9.example");
    setenv("LANG", "ko_KR.UTF-8", 1);
    EXPECT_EQ(Ask(u"http://\uD55C\uAD6D.example/").second, "http://\xC7\xD1\xB1\xB9.example");
}
