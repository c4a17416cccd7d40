// A comma-decimal locale for the running test, as GTK would set it for a
// German user: de_DE.UTF-8 is compiled by localedef into the sandbox and
// found through LOCPATH, so the test neither needs nor touches the machine's
// installed locales. The process locale goes back to "C" afterwards.
//
//   SandboxLocale german;
//   if (german.localedef_missing()) GTEST_SKIP() << SandboxLocale::kMissingText;
//   ASSERT_EQ(german.failure(), "");
#ifndef TOVIMERA_TESTS_SUPPORT_SANDBOX_LOCALE_H_
#define TOVIMERA_TESTS_SUPPORT_SANDBOX_LOCALE_H_

#include <string>

namespace tovimera::testing {

class SandboxLocale {
 public:
  static constexpr const char* kMissingText =
      "localedef is not on PATH, so no comma-decimal locale can be built for this test";

  // Builds the locale and makes it the process locale with setlocale(LC_ALL,
  // "") under LANG=de_DE.UTF-8, as gtk_init does.
  SandboxLocale();
  ~SandboxLocale();
  SandboxLocale(const SandboxLocale&) = delete;
  SandboxLocale& operator=(const SandboxLocale&) = delete;

  bool localedef_missing() const { return localedef_missing_; }
  // Empty when the locale is in force and writes "1,5" for 1.5; else what failed.
  const std::string& failure() const { return failure_; }

 private:
  bool localedef_missing_ = false;
  std::string failure_;
};

}  // namespace tovimera::testing

#endif  // TOVIMERA_TESTS_SUPPORT_SANDBOX_LOCALE_H_
