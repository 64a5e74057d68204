#include "support/PluginLoader.h"

#include <gtest/gtest.h>

#include "ModuleExport.h"

LoadedPlugin::LoadedPlugin(const std::string& folderSuffix) : dir_(folderSuffix) {
  std::string built = ProgramFolder() + "Orvendale.plg";
  std::string copy = dir_.File("Orvendale.plg");
  if (!CopyWholeFile(built, copy)) {
    ADD_FAILURE() << "cannot copy " << built;
    return;
  }
  module_ = LoadLibraryW(Wide(copy).c_str());
  if (module_ == nullptr) ADD_FAILURE() << "cannot load " << copy << ": " << GetLastError();
}

LoadedPlugin::~LoadedPlugin() {
  Unload();
}

void LoadedPlugin::Unload() {
  if (module_ != nullptr) FreeLibrary(module_);
  module_ = nullptr;
}

PluginInfo* LoadedPlugin::GetPluginInfo() const {
  auto proc = Export<GetPluginInfoProc>(module_, "GetPluginInfo");
  return proc ? proc() : nullptr;
}

void LoadedPlugin::InitGlobalModule(const HostContext* context) const {
  auto proc = Export<InitGlobalModuleProc>(module_, "InitGlobalModule");
  if (proc) proc(context);
}

void LoadedPlugin::DoneModule() const {
  auto proc = Export<DoneModuleProc>(module_, "DoneModule");
  if (proc) proc();
}

std::unique_ptr<ImportPatch> LoadedPlugin::Patch(const char* dll, const char* function,
                                                 void* replacement) const {
  auto patch = std::make_unique<ImportPatch>(module_, dll, function, replacement);
  EXPECT_TRUE(patch->Active()) << "the plug-in does not import " << dll << "!" << function;
  return patch;
}
