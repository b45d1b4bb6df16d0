/*
 * Checks how errors are built, described, passed on and handed to COM. A CBaseException joins a
 * location, a code and a message; its description is looked up from the code, through the language
 * texts and then the default table, or comes from the system. Throw and ConvertCaughtException put
 * a new location in front of the trace, while SetErrorInfo turns the object into an HRESULT and a
 * COM error object. The language texts are shared by the whole process and the registry test
 * writes real keys, so both use fixtures that keep their changes apart from other tests.
 */
#include "BaseException.h"
#include "DefaultErrorTexts.h"
#include "IBaseExceptionAdapter.h"
#include "LanguageSupport.h"

#include "platform/com/comptr.h"
#include "platform/com/registry.h"
#include "tests/support/temproot.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <stdexcept>
#include <vector>

namespace {

// Reads "CA::A (A.cpp:10)". Tests that extend a trace expect exactly this text as its last line.
const _bstr_t kLocA = FormatLocation(L"CA::A", L"A.cpp", 10);

// The class registry lives below a root folder of its own.
class BaseExceptionRegistry : public zeltest::TempRootTest {};

// Fixture for tests that add language texts to the process-wide CLanguageSupport.
class LanguageTexts : public ::testing::Test {
protected:
    // Without this, an added text would outlive its test and override the default table in later
    // ones. It also runs when the test body has failed.
    void TearDown() override { CLanguageSupport::GetInstance()->Clear(); }
};

// An adapter whose four answers can all be told apart, so the conversion test shows which ones are
// used: the code and the message are, the description and the location are not.
class TestAdapter : public IBaseExceptionAdapter {
public:
    WORD GetErrorCode() const override { return 537; }
    _bstr_t GetDescription() const override { return L"adapter description"; }
    _bstr_t GetLocation() const override { return L"elsewhere"; }
    _bstr_t GetMessage() const override { return L"adapter message"; }
};

} // namespace

TEST(FormatLocation, NamesFunctionFileAndLine)
{
    EXPECT_EQ(FormatLocation(L"CDTMBase::_InitNew", L"DTMBase.cpp", 214).str(), L"CDTMBase::_InitNew (DTMBase.cpp:214)");
}

namespace {
namespace inner {
// Places the location macro in a static method, an operator and a destructor of a class template.
// The template arguments must not appear in the resulting name. The destructor leaves its result
// in a static member, because the object is gone when the test looks, and each instantiation has
// its own copy of that member.
template <class T>
struct Holder {
    // The test below computes this line's number as its own __LINE__ minus 13. Adding or removing
    // any line between here and that expectation, even a comment, makes it fail until the 13 is
    // adjusted.
    static _bstr_t Where() { return ZEL_LOCATION(); }
    _bstr_t operator()(int) const { return ZEL_LOCATION(); }
    ~Holder() { destroyed = ZEL_LOCATION(); }
    static inline _bstr_t destroyed;
};
} // namespace inner
} // namespace

TEST(FormatLocation, TheMacroNamesTheFunctionItStandsIn)
{
    // Class and method come from the compiler, also through templates,
    // operators, destructors and lambdas; the file keeps its extension.
    using MapHolder = inner::Holder<std::map<int, int>>;
    EXPECT_EQ(MapHolder::Where().str(), L"inner::Holder::Where (BaseExceptionTest.cpp:" + std::to_wstring(__LINE__ - 13) + L")");
    EXPECT_EQ(inner::Holder<int>()(1).str().substr(0, 30), L"inner::Holder::operator() (Bas");
    // The temporary Holder<int> of the previous statement died at the end of that statement, so
    // its destructor has already stored the text.
    EXPECT_EQ(inner::Holder<int>::destroyed.str().substr(0, 23), L"inner::Holder::~Holder ");
    const auto lambda = [] { return ZEL_LOCATION(); };
    // A lambda reports the function around it. Here that is TestBody of the class GoogleTest
    // derives from the suite and test names, so renaming the test changes this text and the length
    // 66.
    EXPECT_EQ(lambda().str().substr(0, 66), L"FormatLocation_TheMacroNamesTheFunctionItStandsIn_Test::TestBody (");
    // Signatures in the spellings of different compilers, such as {anonymous} and (anonymous
    // namespace). Return type, parameters, template arguments, unnamed namespaces and the lambda
    // part are dropped. The < in operator< belongs to the name and must not be taken for the start
    // of template arguments.
    const struct {
        const char* signature;
        const wchar_t* name;
    } cases[] = {
        {"bool CDTMBase::Initialize(int)", L"CDTMBase::Initialize"},
        {"CDTMBase::CDTMBase()", L"CDTMBase::CDTMBase"},
        {"std::vector<int, std::allocator<int> > {anonymous}::Make(const std::map<int, int>&)", L"Make"},
        {"auto (anonymous namespace)::Page::Show(int)::(anonymous class)::operator()() const", L"Page::Show"},
        {"void CWorkerQueue<T>::ThreadProc() [with T = CCommand]", L"CWorkerQueue::ThreadProc"},
        {"bool operator<(const A&, const A&)", L"operator<"},
        {"", L""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FunctionName(c.signature), c.name) << c.signature;
}

// The table held against the documented one (data/default_error_texts.txt),
// text by text, and no code beyond it.
TEST(DefaultErrorTexts, HoldsTheDocumentedTableAndNothingElse)
{
    std::map<int, std::wstring> documented;
    std::ifstream in(FOUNDATION_TEST_DATA "/default_error_texts.txt");
    // Stops here, since an unreadable file would otherwise show up as a long list of wrong texts.
    ASSERT_TRUE(in.good()) << "missing " FOUNDATION_TEST_DATA "/default_error_texts.txt";
    std::string line;
    while (std::getline(in, line)) {
        // Blank lines and lines starting with # carry no entry; every other line must be a decimal
        // code, a tab and the text.
        if (line.empty() || line[0] == '#')
            continue;
        const std::size_t tab = line.find('\t');
        ASSERT_NE(tab, std::string::npos) << line;
        // Each byte becomes one wide character without any decoding, which suits plain ASCII text.
        // A code listed twice keeps the later text.
        documented[std::stoi(line.substr(0, tab))] = std::wstring(line.begin() + static_cast<std::ptrdiff_t>(tab) + 1, line.end());
    }
    // Catches a shortened file and also a repeated code, which would overwrite its entry and leave
    // fewer than 74.
    ASSERT_EQ(documented.size(), 74u);

    CDefaultErrorTexts* texts = CDefaultErrorTexts::GetInstance();
    // The counter is an int because a WORD wraps from 0xFFFF to 0 and the loop would never end.
    for (int code = 0; code <= 0xFFFF; ++code) {
        const auto found = documented.find(code);
        // A code outside the documented table must give the marker _not_found_, so an extra entry
        // in the code fails just like a missing one.
        EXPECT_EQ(texts->GetText(static_cast<WORD>(code)).str(), found == documented.end() ? L"_not_found_" : found->second) << code;
    }
}

TEST_F(LanguageTexts, DescriptionLooksUpSystemTextThenLanguageThenDefaultTable)
{
    CLanguageSupport* language = CLanguageSupport::GetInstance();
    language->AddText(L"ERROR_TEXT_525", L"Refused in this state");
    // Registered only to show that it is ignored: code 512 takes its description from the system
    // text, even when that is empty.
    language->AddText(L"ERROR_TEXT_512", L"never used for 512");

    // 525 has a language text that wins over the default table, 513 has only the default, and 600
    // has neither and gets the marker.
    struct Case {
        CBaseException exception;
        const wchar_t* description;
    } cases[] = {
        {CBaseException(kLocA, 512, L"msg"), L""},                               // 512: the (empty) system text
        {CBaseException(kLocA, L"file gone", L"msg"), L"file gone"},              // 512 with a system text
        {CBaseException(kLocA, 513, L"msg"), L"Invalid index"},                   // default table
        {CBaseException(kLocA, 525, L"msg"), L"Refused in this state"},           // language overrides
        {CBaseException(kLocA, 600, L"msg"), L"_not_found_"},                     // neither
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.exception.GetDescription().str(), c.description) << c.exception.GetErrorCode();
    // The key is ERROR_TEXT_ followed by the decimal code, the same form under which the texts
    // above were added.
    EXPECT_EQ(CBaseException(kLocA, 528, L"").GetErrorTextKey().str(), L"ERROR_TEXT_528");
}

TEST(BaseException, Win32ErrorCarriesTheSystemText)
{
    // The DWORD argument selects the constructor for system errors. The object's own code becomes
    // 512; the system code 2 shows only through its description.
    CBaseException known(kLocA, L"open failed", DWORD{2});
    EXPECT_EQ(known.GetErrorCode(), 512);
    EXPECT_EQ(known.GetMessage().str(), L"open failed");
    EXPECT_EQ(known.GetDescription().str(), L"The system cannot find the file specified.");
    // The system has no text for 0xFFFF, and the result is then empty, not _not_found_.
    EXPECT_EQ(CBaseException(kLocA, L"", DWORD{0xFFFF}).GetDescription().str(), L"");
}

TEST(BaseException, ThrowGrowsTheTraceNewestFirst)
{
    CBaseException original(FormatLocation(L"A", L"a.cpp", 1), 530, L"missing");
    try {
        try {
            // Throw first extends the trace of the object it is called on and then throws a copy
            // of it.
            original.Throw(FormatLocation(L"B", L"b.cpp", 2));
        } catch (CBaseException& e) {
            // Here e is the thrown copy, so line C goes into that copy's trace and not into
            // original, which ends with B and A only.
            e.Throw(FormatLocation(L"C", L"c.cpp", 3));
        }
        FAIL();
    } catch (const CBaseException& e) {
        EXPECT_EQ(e.GetLocation().str(), L"C (c.cpp:3)\nB (b.cpp:2)\nA (a.cpp:1)");
        EXPECT_EQ(e.GetErrorCode(), 530);
        EXPECT_EQ(e.GetMessage().str(), L"missing");
    }
    // The object Throw was called on keeps its extended trace.
    EXPECT_EQ(original.GetLocation().str(), L"B (b.cpp:2)\nA (a.cpp:1)");
}

// An empty object already reports code 512, so only IsError tells whether there is an error. In
// the last text 0x80 becomes the euro sign and 0xE4 an a with diaeresis, while 0x81, which
// Windows-1252 leaves unassigned, becomes U+0081.
TEST(BaseException, DefaultObjectHoldsNoErrorUntilAssigned)
{
    CBaseException empty;
    EXPECT_FALSE(empty.IsError());
    EXPECT_EQ(empty.GetErrorCode(), 512);
    EXPECT_EQ(empty.GetLocation().str(), L"");
    empty = CBaseException(kLocA, std::runtime_error("x"));
    EXPECT_TRUE(empty.IsError());
    EXPECT_EQ(empty.GetErrorCode(), 550);
    // Standard exceptions carry ANSI (Windows-1252) texts.
    EXPECT_EQ(CBaseException(kLocA, std::runtime_error("Wert \x80 \xE4\x81")).GetMessage().str(), L"Wert \u20AC \u00E4\u0081");
}

TEST_F(BaseExceptionRegistry, SetErrorInfoPublishesTheErrorObjectAndResult)
{
    constexpr GUID iid = platform::MakeGuid("{6A3B3D10-2F41-4E7A-9C11-0B7E1C2D3E4F}");
    constexpr GUID unnamed = platform::MakeGuid("{6A3B3D11-2F41-4E7A-9C11-0B7E1C2D3E4F}");
    constexpr GUID named = platform::MakeGuid("{6A3B3D12-2F41-4E7A-9C11-0B7E1C2D3E4F}");
    HKEY key = nullptr;
    // Only the class id called named gets a ProgID, so the other one shows that the source stays
    // empty when none is registered.
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, L"CLSID\\{6A3B3D12-2F41-4E7A-9C11-0B7E1C2D3E4F}\\ProgID", 0, nullptr, 0, KEY_WRITE,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const wchar_t progId[] = L"ZelTest.Failing.1";
    // The size is in bytes and includes the terminating null, as REG_SZ data requires.
    ASSERT_EQ(RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(progId), sizeof(progId)), ERROR_SUCCESS);
    RegCloseKey(key);

    // The result is 0x80040000 plus the code: 529 is 0x211 and gives 0x80040211, 600 is 0x258 and
    // gives 0x80040258. The low word therefore returns the code unchanged.
    struct Case {
        WORD code;
        const GUID& clsid;
        HRESULT result;
        const wchar_t* description;
        const wchar_t* source; // the class's ProgID
    } cases[] = {
        {529, unnamed, static_cast<HRESULT>(0x80040211u), L"DataSet is locked", L""},
        {600, named, static_cast<HRESULT>(0x80040258u), L"_not_found_", L"ZelTest.Failing.1"},
    };
    for (const auto& c : cases) {
        HRESULT hr = CBaseException(kLocA, c.code, L"log only").SetErrorInfo(c.clsid, iid);
        EXPECT_EQ(hr, c.result);
        EXPECT_EQ(HRESULT_CODE(hr), c.code);
        CComPtr<IErrorInfo> info;
        // GetErrorInfo hands over the thread's error object and clears it, so each round sees the
        // one it has just set. The ASSERT keeps the calls below from using a null pointer.
        ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
        GUID guid{};
        info->GetGUID(&guid);
        EXPECT_EQ(guid, iid);
        BSTR text = nullptr;
        info->GetDescription(&text);
        // The false makes _bstr_t take over the string instead of copying it. It is freed here,
        // and text can be filled again by GetSource.
        EXPECT_EQ(_bstr_t(text, false).str(), c.description);
        info->GetSource(&text);
        EXPECT_EQ(_bstr_t(text, false).str(), c.source);
    }
}

TEST(FormatComErrorReport, LabelsEveryLineAndLeavesMissingPartsEmpty)
{
    EXPECT_EQ(FormatComErrorReport(_com_error(E_POINTER)).str(), L"Report:\nDescription: \nError Message: Invalid pointer\nSource: \n");

    CComPtr<ICreateErrorInfo> create;
    ASSERT_EQ(CreateErrorInfo(&create), S_OK);
    create->SetDescription(const_cast<LPOLESTR>(L"bad node"));
    create->SetSource(const_cast<LPOLESTR>(L"Msxml2.DOMDocument"));
    CComPtr<IErrorInfo> info;
    ASSERT_EQ(create.QueryInterface(&info), S_OK);
    // The true asks for a reference of its own, because info also releases one when it goes out of
    // scope.
    _com_error withInfo(E_FAIL, info, true);
    EXPECT_EQ(FormatComErrorReport(withInfo).str(),
              L"Report:\nDescription: bad node\nError Message: Unspecified error\nSource: Msxml2.DOMDocument\n");
}

TEST(ConvertCaughtException, MapsEveryForeignTypeInTheHandlerOrder)
{
    const _bstr_t here = FormatLocation(L"CX::Run", L"X.cpp", 7);
    // The exception itself is not passed on: ConvertCaughtException has to be called while the
    // handler is active and works on the current exception. A thrower that throws nothing yields
    // an empty object, which the IsError check then rejects.
    auto convert = [&](auto thrower) {
        try {
            thrower();
        } catch (...) {
            return ConvertCaughtException(here);
        }
        return CBaseException();
    };
    struct Expect {
        WORD code;
        const wchar_t* location;
        const wchar_t* message;
        const wchar_t* description;
    };
    auto check = [](const CBaseException& e, const Expect& x) {
        EXPECT_TRUE(e.IsError());
        EXPECT_EQ(e.GetErrorCode(), x.code);
        EXPECT_EQ(e.GetLocation().str(), x.location);
        EXPECT_EQ(e.GetMessage().str(), x.message);
        EXPECT_EQ(e.GetDescription().str(), x.description);
    };

    // An exception that is already a CBaseException keeps its code and message and only gains the
    // handler's location in front.
    check(convert([] { throw CBaseException(kLocA, 531, L"inner"); }),
          {531, L"CX::Run (X.cpp:7)\nCA::A (A.cpp:10)", L"inner", L"Not supported"});
    check(convert([] { throw _com_error(E_POINTER); }),
          {549, L"CX::Run (X.cpp:7)", L"Report:\nDescription: \nError Message: Invalid pointer\nSource: \n", L"Caught COM wrapper exception"});
    // A thrown string becomes the description under code 512, and the message stays empty.
    check(convert([] { throw _bstr_t(L"plain text"); }), {512, L"CX::Run (X.cpp:7)", L"", L"plain text"});
    check(convert([] { throw std::out_of_range("Caf\xE9 index"); }),
          {550, L"CX::Run (X.cpp:7)", L"Caf\u00E9 index", L"Caught standard C++ exception"});
    // An adapter's own location is not taken: the trace is the handler's and a line feed.
    check(convert([] { throw TestAdapter(); }), {537, L"CX::Run (X.cpp:7)\n", L"adapter message", L"DTM has open view(s)"});
    // A type that no earlier handler knows ends in the last one, with code 516.
    check(convert([] { throw 42; }), {516, L"CX::Run (X.cpp:7)", L"", L"Unknown error"});
}
