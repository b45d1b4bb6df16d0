// The two type-library servers: no classes, their type library registered
// machine-wide or for the current user, and DllInstall's rollback.
#include "interfaces/I_DTM_ZEL_OnlineFunctions.h"
#include "interfaces/I_ZelCommDTM_Interface.h"
#include "interfaces/TypeLibServerModule.h"

#include "tests/support/temproot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Loads each type-library server as a module, calls its exported entry points and checks the
// registry keys they leave behind. The kServers table drives these tests: a Server is built from
// one row, and LibraryKey and InterfaceKey turn the row's ids into the paths that Text and
// KeyExists look up under either root. The registration tests undo what they register, because
// later cases expect to start without those keys. The last test needs no module file:
// ScriptedModule replaces the registration steps and logs them, which shows the order and mode
// DllInstall uses.
struct ServerKind {
    const char* file;
    GUID libid;
    IID iid;
    const wchar_t* interfaceName;
};

const ServerKind kServers[] = {
    {"ZelModbusDTM_Interface.so", LIBID_ZelModbusDTM_InterfaceLib, IID_I_DTM_ZEL_OnlineFunctions, L"I_DTM_ZEL_OnlineFunctions"},
    {"ZelCommDTM_Interface.so", LIBID_ZelCommDTM_InterfaceLib, IID_I_ZelCommDTM_Interface, L"I_ZelCommDTM_Interface"},
};

std::wstring BinFolder()
{
    // The environment variable overrides the default, a "bin" folder beside the program's own. The
    // trailing slash is part of the result, and the HELPDIR comparison depends on it.
    const char* bin = std::getenv("ZELDTM_BIN");
    return platform::FromUtf8(bin ? std::string(bin) : (zeltest::ProgramFolder().parent_path() / "bin").string()) + L"/";
}

// A loaded server with its exported entry points.
struct Server {
    explicit Server(const ServerKind& kind) : kind(kind), path(BinFolder() + platform::FromUtf8(kind.file))
    {
        // A failed load leaves module null. The constructor does not report it, so each test
        // asserts on module before it calls an entry point.
        module = LoadLibraryW(path.c_str());
    }
    // F must match the exported function's real signature, since the cast cannot check it. The
    // module must have loaded.
    template <class F>
    F Entry(const char* name)
    {
        return reinterpret_cast<F>(GetProcAddress(module, name));
    }
    HRESULT Register() { return Entry<HRESULT (*)()>("DllRegisterServer")(); }
    HRESULT Unregister() { return Entry<HRESULT (*)()>("DllUnregisterServer")(); }
    HRESULT Install(BOOL install, const wchar_t* commandLine)
    {
        return Entry<HRESULT (*)(BOOL, LPCWSTR)>("DllInstall")(install, commandLine);
    }

    // A reference, not a copy: the row must outlive the Server. The rows of kServers do, being at
    // namespace scope.
    const ServerKind& kind;
    std::wstring path;
    HMODULE module = nullptr;
};

bool KeyExists(HKEY root, const std::wstring& path)
{
    HKEY key = nullptr;
    // Any failure to open counts as absent, not only a missing key.
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

// An empty value name means the key's default value. The marker "<missing>" keeps an absent value
// apart from one that is present but empty.
std::wstring Text(HKEY root, const std::wstring& path, const wchar_t* value = L"")
{
    std::wstring text;
    return platform::ReadRegistryText(root, path, value, text) ? text : L"<missing>";
}

std::wstring LibraryKey(const ServerKind& kind) { return L"Software\\Classes\\TypeLib\\" + platform::GuidToString(kind.libid); }
std::wstring InterfaceKey(const ServerKind& kind) { return L"Software\\Classes\\Interface\\" + platform::GuidToString(kind.iid); }

class TypeLibServer : public zeltest::TempRootTest {};

TEST_F(TypeLibServer, ServesNoClassesAndCanAlwaysUnload)
{
    for (const auto& kind : kServers) {
        SCOPED_TRACE(kind.file);
        Server server(kind);
        ASSERT_NE(server.module, nullptr) << platform::ToUtf8(platform::LastLoadError());
        // Starts as a non-null pointer, so that the null check shows the server cleared it while
        // refusing the class.
        void* object = reinterpret_cast<void*>(1);
        auto getClassObject = server.Entry<HRESULT (*)(REFCLSID, REFIID, LPVOID*)>("DllGetClassObject");
        // The library's and the interface's own ids are tried as well: neither may be mistaken for
        // a class id.
        for (const GUID& clsid : {GUID_NULL, kind.libid, kind.iid}) {
            EXPECT_EQ(getClassObject(clsid, uuidof<IClassFactory>(), &object), CLASS_E_CLASSNOTAVAILABLE);
            EXPECT_EQ(object, nullptr);
        }
        EXPECT_EQ(server.Entry<HRESULT (*)()>("DllCanUnloadNow")(), S_OK);
    }
}

TEST_F(TypeLibServer, RegistersTheLibraryAndItsInterfaceMachineWide)
{
    for (const auto& kind : kServers) {
        SCOPED_TRACE(kind.file);
        Server server(kind);
        ASSERT_NE(server.module, nullptr);
        ASSERT_EQ(server.Register(), S_OK);
        EXPECT_EQ(server.Register(), S_OK); // twice is fine

        const std::wstring version = LibraryKey(kind) + L"\\1.0";
        // The registered path must be exactly the one the module was loaded by.
        EXPECT_EQ(Text(HKEY_LOCAL_MACHINE, version + L"\\409\\win32"), server.path);
        EXPECT_EQ(Text(HKEY_LOCAL_MACHINE, version + L"\\HELPDIR"), BinFolder());
        EXPECT_EQ(Text(HKEY_LOCAL_MACHINE, InterfaceKey(kind)), kind.interfaceName);
        // The automation marshaller works from the type library, so the interface needs no proxy
        // module of its own. The TypeLib values below tell it which library and version to read.
        EXPECT_EQ(Text(HKEY_LOCAL_MACHINE, InterfaceKey(kind) + L"\\ProxyStubClsid32"), platform::GuidToString(platform::CLSID_AutomationMarshaller));
        EXPECT_EQ(Text(HKEY_LOCAL_MACHINE, InterfaceKey(kind) + L"\\TypeLib"), platform::GuidToString(kind.libid));
        EXPECT_EQ(Text(HKEY_LOCAL_MACHINE, InterfaceKey(kind) + L"\\TypeLib", L"Version"), L"1.0");
        EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, LibraryKey(kind)));

        EXPECT_EQ(server.Unregister(), S_OK);
        EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, LibraryKey(kind)));
        EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, InterfaceKey(kind)));
        // Not registered: the system's failure, unchanged.
        EXPECT_EQ(server.Unregister(), TYPE_E_REGISTRYACCESS);
    }
}

TEST_F(TypeLibServer, InstallsForTheUserOnlyWhenTheCommandLineIsUser)
{
    // The whole text must match, ignoring case. A longer text, a shorter one, a trailing blank, an
    // empty text or none at all means machine-wide.
    const struct {
        const wchar_t* commandLine;
        bool perUser;
    } cases[] = {
        {L"user", true}, {L"USER", true}, {L"uSeR", true},
        {L"users", false}, {L"use", false}, {L"user ", false}, {L"", false}, {nullptr, false},
    };
    for (const auto& kind : kServers) {
        Server server(kind);
        ASSERT_NE(server.module, nullptr);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(kind.file) + " with " + (c.commandLine ? _bstr_t(c.commandLine).utf8() : "no command line"));
            // Each case installs, checks both roots and uninstalls again. The check that the other
            // root is empty holds only because the previous case removed its keys.
            HKEY chosen = c.perUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
            HKEY other = c.perUser ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
            ASSERT_EQ(server.Install(TRUE, c.commandLine), S_OK);
            EXPECT_EQ(Text(chosen, LibraryKey(kind) + L"\\1.0\\409\\win32"), server.path);
            EXPECT_TRUE(KeyExists(chosen, InterfaceKey(kind)));
            EXPECT_FALSE(KeyExists(other, LibraryKey(kind)));

            EXPECT_EQ(server.Install(FALSE, c.commandLine), S_OK);
            EXPECT_FALSE(KeyExists(chosen, LibraryKey(kind)));
            EXPECT_FALSE(KeyExists(chosen, InterfaceKey(kind)));
            // The second removal finds nothing and returns the failure as it is. It also shows
            // that the first one worked under the root this command line selects.
            EXPECT_EQ(server.Install(FALSE, c.commandLine), TYPE_E_REGISTRYACCESS);
        }
        // The mode lasts for the one call: a later registration is
        // machine-wide again.
        ASSERT_EQ(server.Install(TRUE, L"user"), S_OK);
        // Both registrations now exist side by side. The plain Unregister removes only the
        // machine-wide one, and the user's stays until DllInstall is called with the user command
        // line.
        ASSERT_EQ(server.Register(), S_OK);
        EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, LibraryKey(kind)));
        EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, LibraryKey(kind)));
        EXPECT_EQ(server.Unregister(), S_OK);
        EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, LibraryKey(kind)));
        EXPECT_EQ(server.Install(FALSE, L"User"), S_OK);
    }
}

// A module whose registration steps are scripted, to watch DllInstall.
class ScriptedModule : public CTypeLibServerModule<ScriptedModule> {
public:
    // The base template is instantiated with this class, which lets its DllInstall call these two
    // functions in place of the real registration.
    HRESULT DllRegisterServer()
    {
        steps.push_back(Step(L"register"));
        return registerResult;
    }
    HRESULT DllUnregisterServer()
    {
        steps.push_back(Step(L"unregister"));
        return unregisterResult;
    }

    HRESULT registerResult = S_OK;
    HRESULT unregisterResult = S_OK;
    std::vector<std::wstring> steps;

private:
    // Reads the mode at the moment the step runs, so the log proves that per-user mode was already
    // set for the registration and still set for the rollback.
    static std::wstring Step(const wchar_t* what)
    {
        bool perUser = false;
        AtlGetPerUserRegistration(&perUser);
        return std::wstring(what) + (perUser ? L" for the user" : L" machine-wide");
    }
};

// A failed registration is followed by an unregistration in the same mode, and the caller gets the
// registration's own code. In the first row that is E_ACCESSDENIED, although the rollback itself
// returns E_FAIL. A successful registration must not be followed by any second step.
TEST(TypeLibServerInstall, RollsBackAFailedRegistrationAndReportsItsFailure)
{
    const struct {
        BOOL install;
        const wchar_t* commandLine;
        HRESULT registerResult;
        // The uninstall row expects S_FALSE, a success code other than S_OK, so the result must be
        // passed on exactly and not reduced to success or failure.
        HRESULT expected;
        std::vector<std::wstring> steps;
    } cases[] = {
        {TRUE, L"user", E_ACCESSDENIED, E_ACCESSDENIED, {L"register for the user", L"unregister for the user"}},
        {TRUE, nullptr, TYPE_E_REGISTRYACCESS, TYPE_E_REGISTRYACCESS, {L"register machine-wide", L"unregister machine-wide"}},
        {TRUE, L"USER", S_OK, S_OK, {L"register for the user"}},
        {FALSE, L"user", S_OK, S_FALSE, {L"unregister for the user"}},
    };
    for (const auto& c : cases) {
        ScriptedModule module;
        module.registerResult = c.registerResult;
        module.unregisterResult = c.install ? E_FAIL : S_FALSE; // the rollback's result is not reported
        EXPECT_EQ(module.DllInstall(c.install, c.commandLine), c.expected);
        EXPECT_EQ(module.steps, c.steps);
        // Starts as true, so false can only come from the call below. The mode has to be back to
        // machine-wide after a failed installation too, or it would carry over into the next
        // registration.
        bool perUser = true;
        AtlGetPerUserRegistration(&perUser);
        EXPECT_FALSE(perUser);
    }
}

} // namespace
