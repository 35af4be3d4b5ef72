#pragma once
// One opened instance of the plug-in, driven only through the component
// entry. Every call checks the entry's result and throws HostError with the
// step and the result code when the plug-in refuses it.
#include <cstdint>
#include <string>
#include <vector>

#include "framework/ComponentEntry.h"
#include "host/Bundle.h"

namespace host {

struct ParamDescription {
  int index = 0;
  RuzParamInfo info{};
  std::vector<std::string> valueTexts;  // display texts of an enumerated parameter, in value order
};

class Instance {
public:
  explicit Instance(const Bundle& bundle);  // kCompOpenSelect
  ~Instance();                              // kCompCloseSelect
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  const Bundle& bundle() const { return mBundle; }
  void* storage() const { return mStorage; }

  // Set-up, in the order a host performs it before rendering.
  void setChannels(int channels);  // 1-1 or 2-2
  void setSampleRate(double rate);
  void setMaxFrames(int frames);
  void initialize();
  void uninitialize();
  void reset();

  RuzPluginInfo pluginInfo() const;
  int numParams() const;
  ParamDescription paramDescription(int index) const;
  std::vector<ParamDescription> allParams() const;
  std::string valueText(int index, double value) const;  // the plug-in's text of a plain value
  float getParameter(int index) const;
  void setParameter(int index, float value);  // host automation path

  std::vector<uint8_t> getState() const;  // the state chunk bytes ("data" of the class info)
  void setState(const std::vector<uint8_t>& chunk);  // wrapped in the bundle's own class info

  // Renders one block; in/out hold `channels` pointers to `frames` doubles.
  void render(const double* const* inputs, double* const* outputs, int channels, int frames,
              const RuzTransport* transport);
  // Result code of a render call without throwing (for benchmarks).
  ComponentResult tryRender(const RuzRenderArgs& args);

  // A raw call through the entry with this instance's storage.
  ComponentResult call(int32_t what, std::initializer_list<intptr_t> args) const;

private:
  void check(ComponentResult r, const std::string& step) const;

  const Bundle& mBundle;
  void* mStorage = nullptr;
};

// The set-up a host performs before rendering, in its order: channel
// configuration, sample rate, maximum frames per call, initialize.
void SetUpInstance(Instance& instance, int channels, double rate, int maxFrames);

}  // namespace host
