#include "net/WorkerThread.h"

struct WorkerThread::Shared {
  HANDLE Stop = nullptr;
  HMODULE Module = nullptr;
  Work Job;
  ~Shared() {
    if (Stop != nullptr) CloseHandle(Stop);
  }
};

bool WorkerThread::Start(Work work) {
  if (thread_ != nullptr) return true;
  auto shared = std::make_shared<Shared>();
  shared->Stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (shared->Stop == nullptr) return false;
  // The worker's own reference to the library, given back as the thread ends.
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                          reinterpret_cast<LPCWSTR>(&WorkerThread::Run), &shared->Module))
    return false;
  shared->Job = std::move(work);
  auto* handed = new std::shared_ptr<Shared>(shared);
  thread_ = CreateThread(nullptr, 0, &WorkerThread::Run, handed, 0, nullptr);
  if (thread_ == nullptr) {
    FreeLibrary(shared->Module);
    delete handed;
    return false;
  }
  shared_ = std::move(shared);
  return true;
}

void WorkerThread::Tell() {
  if (shared_) SetEvent(shared_->Stop);
}

void WorkerThread::Stop(DWORD waitMs) {
  if (thread_ == nullptr) return;
  Tell();
  WaitForSingleObject(thread_, waitMs);
  CloseHandle(thread_);
  thread_ = nullptr;
  shared_.reset();
}

DWORD WINAPI WorkerThread::Run(void* handed) {
  HMODULE module = nullptr;
  {
    std::shared_ptr<Shared> shared = std::move(*static_cast<std::shared_ptr<Shared>*>(handed));
    delete static_cast<std::shared_ptr<Shared>*>(handed);
    module = shared->Module;
    try {
      shared->Job(shared->Stop);
    } catch (...) {
      // The work says what failed where it can; what reaches here ends only the worker.
    }
    shared->Job = nullptr;  // what the work holds goes before the library can
  }
  FreeLibraryAndExitThread(module, 0);
}
