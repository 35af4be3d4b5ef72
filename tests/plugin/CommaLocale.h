#pragma once
// A decimal-comma locale for the duration of a scope, as a host may set one
// for the whole process. Made with localedef into a private folder when the
// system has none installed; Active() is false when neither works.
namespace ruztest {

class CommaLocale {
public:
  CommaLocale();
  ~CommaLocale();
  CommaLocale(const CommaLocale&) = delete;
  CommaLocale& operator=(const CommaLocale&) = delete;
  bool Active() const { return mActive; }

private:
  bool mActive = false;
};

}  // namespace ruztest
