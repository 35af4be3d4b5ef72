#pragma once
// An instance of the plug-in opened through its exported component entry, as
// a host opens one, for test programs that link the plug-in itself (fuzz
// targets, the torture run). Calls return the entry's result code.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "framework/ComponentEntry.h"
#include "tests/support/AppSupport.h"

extern "C" ComponentResult RUZERUvodo_Entry(ComponentParameters* params, void* storage);
extern "C" ComponentResult RUZERUvodo_ViewEntry(ComponentParameters* params, void* storage);

namespace ruztest {

class EntryInstance {
public:
  EntryInstance();  // opens; aborts when the entry refuses
  ~EntryInstance();  // closes
  EntryInstance(const EntryInstance&) = delete;
  EntryInstance& operator=(const EntryInstance&) = delete;

  void* storage() const { return mStorage; }
  ComponentResult call(int32_t what, std::initializer_list<intptr_t> args) const;

  ComponentResult setSampleRate(double rate) const;
  ComponentResult setParameter(int index, float value) const;
  float getParameter(int index) const;  // NaN when refused
  RuzParamInfo paramInfo(int index) const;
  std::vector<RuzParamInfo> allParamInfo() const;
  // The state chunk ("data" of the class info); empty when the plug-in gave none.
  std::vector<uint8_t> getState() const;
  ComponentResult setState(const std::vector<uint8_t>& chunk) const;
  ComponentResult setState(const uint8_t* data, size_t size) const;
  ComponentResult render(const double* const* in, double* const* out, int frames, const RuzTransport* transport,
                         int channels = 2) const;

private:
  void* mStorage = nullptr;
};

}  // namespace ruztest
