/*
 * Drives one plug-in instance through its C entry point, the way a host does. The constructor
 * opens the instance and keeps its handle in mStorage, the other methods pack their arguments into
 * a ComponentParameters for call, and the destructor closes it. Values travel as addresses cast to
 * integers, so what they point at has to live until the call returns.
 */
#include "tests/support/EntryInstance.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "framework/graphics/IGraphics.h"

namespace ruztest {

EntryInstance::EntryInstance() {
  UsePrivateAppSupport();
  // The editor's loader looks beside the program for the bitmaps; point it at the generated ones.
  IGraphics::SetDefaultResourcePath(RUZ_EDITOR_IMG_DIR);
  ComponentParameters p{};
  p.what = kCompOpenSelect;
  p.paramSize = 1;
  p.params[0] = reinterpret_cast<intptr_t>(&mStorage);
  // Opening passes no handle; the entry writes one through params[0]. Without it no other method
  // can work, so the program stops here.
  if (RUZERUvodo_Entry(&p, nullptr) != kCompNoErr || !mStorage) {
    std::fprintf(stderr, "the entry refused to open an instance\n");
    std::abort();
  }
}

EntryInstance::~EntryInstance() { call(kCompCloseSelect, {}); }

ComponentResult EntryInstance::call(int32_t what, std::initializer_list<intptr_t> args) const {
  ComponentParameters p{};
  p.what = what;
  p.paramSize = static_cast<int32_t>(args.size());
  int i = 0;
  for (intptr_t a : args) p.params[i++] = a;
  return RUZERUvodo_Entry(&p, mStorage);
}

// The entry receives the address of this function's own copy of the rate, which is gone after the
// return.
ComponentResult EntryInstance::setSampleRate(double rate) const {
  return call(kCompSetSampleRateSelect, {reinterpret_cast<intptr_t>(&rate)});
}

ComponentResult EntryInstance::setParameter(int index, float value) const {
  return call(kCompSetParameterSelect, {index, reinterpret_cast<intptr_t>(&value)});
}

// NAN marks a refused call, since any ordinary number could be a real value.
float EntryInstance::getParameter(int index) const {
  float v = 0.0f;
  return call(kCompGetParameterSelect, {index, reinterpret_cast<intptr_t>(&v)}) == kCompNoErr ? v : NAN;
}

RuzParamInfo EntryInstance::paramInfo(int index) const {
  RuzParamInfo info{};
  call(kCompGetParamInfoSelect, {index, reinterpret_cast<intptr_t>(&info)});
  return info;
}

// The plug-in reports its own parameter count; if that call leaves the zeroed struct untouched,
// the list is empty.
std::vector<RuzParamInfo> EntryInstance::allParamInfo() const {
  RuzPluginInfo plugin{};
  call(kCompGetInfoSelect, {reinterpret_cast<intptr_t>(&plugin)});
  std::vector<RuzParamInfo> params;
  for (int i = 0; i < plugin.numParams; ++i) params.push_back(paramInfo(i));
  return params;
}

std::vector<uint8_t> EntryInstance::getState() const {
  RuzClassInfo info{};
  // An empty result means either that the call failed or that there was no data. Otherwise the
  // bytes are copied, so the caller owns them.
  if (call(kCompGetStateSelect, {reinterpret_cast<intptr_t>(&info)}) != kCompNoErr || !info.hasData) return {};
  return std::vector<uint8_t>(info.data, info.data + info.dataSize);
}

ComponentResult EntryInstance::setState(const uint8_t* data, size_t size) const {
  RuzClassInfo info{};
  info.version = 0x30001;
  info.type = RUZ_FOURCC('a', 'u', 'f', 'x');
  info.subtype = RUZ_FOURCC('Z', 'O', 'r', 'u');
  info.manufacturer = RUZ_FOURCC('R', 'A', 'V', 'u');
  info.name = "";
  info.hasData = 1;
  // The caller's buffer is passed on without a copy and must stay valid during the call.
  info.data = data;
  info.dataSize = static_cast<int32_t>(size);
  return call(kCompSetStateSelect, {reinterpret_cast<intptr_t>(&info)});
}

ComponentResult EntryInstance::setState(const std::vector<uint8_t>& chunk) const {
  return setState(chunk.data(), chunk.size());
}

ComponentResult EntryInstance::render(const double* const* in, double* const* out, int frames,
                                      const RuzTransport* transport, int channels) const {
  // The one channel count serves as both input and output count.
  const RuzRenderArgs args{channels, channels, in, out, frames, transport};
  return call(kCompRenderSelect, {reinterpret_cast<intptr_t>(&args)});
}

}  // namespace ruztest
