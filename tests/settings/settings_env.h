// A private settings root and registry root for one test, and an application object when
// the test needs one; everything goes when the test ends.
#pragma once

#include <windows.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "file_bytes.h"
#include "private_key.h"
#include "scoped_override.h"
#include "temp_tree.h"
#include "util/environment.h"
#include "util/system.h"
#include "win/window.h"

namespace testing_support {

class TestApp : public win::App {
 public:
  BOOL InitInstance() override { return FALSE; }
};

// Settings root, temporary folder (and so the trace log) and registry root of the test's
// own, and a fresh process state.
class SettingsEnv {
 public:
  SettingsEnv()
      : documents_(SetCommonDocumentsOverride, tree_.Root()),
        user_(SetCurrentUserRoot, key_.Get()),
        temp_(&SetTempPathSource, [root = tree_.Root()] { return root + L"\\"; }) {}
  [[nodiscard]] const TempTree& Tree() const { return tree_; }
  [[nodiscard]] const std::wstring& Documents() const { return tree_.Root(); }
  [[nodiscard]] HKEY UserRoot() const { return key_.Get(); }

  // The texts of the events in the trace log so far (time and program name left off).
  [[nodiscard]] std::vector<std::wstring> TracedTexts() const {
    const std::wstring folder = tree_.Root() + L"\\Fennic.tmp\\_trace_\\WC\\";
    std::vector<std::wstring> files = FilesIn(folder, L".txt");
    std::sort(files.begin(), files.end());
    std::vector<std::wstring> texts;
    for (const std::wstring& file : files) {
      const std::vector<std::wstring> lines = Utf16Lines(folder + file);
      // Each file opens with a line about the run.
      for (size_t i = 1; i < lines.size(); ++i) {
        const size_t first = lines[i].find(L'\t');
        const size_t second = first == std::wstring::npos ? first : lines[i].find(L'\t', first + 1);
        if (second != std::wstring::npos) texts.push_back(lines[i].substr(second + 1));
      }
    }
    return texts;
  }


 private:
  FreshProcessState fresh_before_;
  TempTree tree_;
  PrivateKey key_;
  ScopedOverride<std::wstring> documents_;
  ScopedOverride<HKEY> user_;
  ScopedOverride<TempPathSource> temp_;
  FreshProcessState fresh_after_;
};

// The trace texts that came after the ones seen so far.
class TraceWatch {
 public:
  explicit TraceWatch(const SettingsEnv& env) : env_(env), seen_(env.TracedTexts().size()) {}
  void Skip() { seen_ = env_.TracedTexts().size(); }
  [[nodiscard]] std::vector<std::wstring> New() const {
    std::vector<std::wstring> all = env_.TracedTexts();
    return std::vector<std::wstring>(all.begin() + static_cast<std::ptrdiff_t>(std::min(seen_, all.size())), all.end());
  }

 private:
  const SettingsEnv& env_;
  size_t seen_;
};

}  // namespace testing_support
