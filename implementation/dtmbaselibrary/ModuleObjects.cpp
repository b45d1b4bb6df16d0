// The module's process-wide objects, made in a fixed order when the module
// is loaded: the XML loader, the language support, the logger, the default
// error texts, then the namespace managers.
//
// Modules are never unloaded here, so the objects live until the process
// ends and are not destroyed: a static object of another source that logs
// or translates while the process exits still finds them whole.
#include "DefaultErrorTextsImpl.h"
#include "FdtCommonNamespaceManager.h"
#include "LanguageSupportImpl.h"
#include "RingLogger.h"
#include "XMLLoaderImpl.h"

namespace {

struct ModuleObjects {
    CXMLLoaderImpl loader;
    CLanguageSupportImpl languageSupport;
    CRingLogger logger;
    CDefaultErrorTextsImpl defaultErrorTexts;
    CNullNamespaceManager nullNamespaceManager;
    CFdtCommonNamespaceManager fdtNamespaceManager;
};

ModuleObjects& Objects()
{
    static ModuleObjects* objects = new ModuleObjects;
    return *objects;
}

// Made at load, before any caller can reach them from another thread.
[[maybe_unused]] const bool g_made = (Objects(), true);

} // namespace

CXMLLoader* CXMLLoader::GetInstance() { return &Objects().loader; }
CLanguageSupport* CLanguageSupport::GetInstance() { return &Objects().languageSupport; }
CDefaultErrorTexts* CDefaultErrorTexts::GetInstance() { return &Objects().defaultErrorTexts; }
CNullNamespaceManager& CNullNamespaceManager::Instance() { return Objects().nullNamespaceManager; }
CFdtCommonNamespaceManager& CFdtCommonNamespaceManager::Instance() { return Objects().fdtNamespaceManager; }
CLogger* ModuleLogger() { return &Objects().logger; }
