#pragma once
// What the plug-in base needs of an editor surface, so that the framework
// builds without the editor layer. IGraphics derives from it; the plug-in base
// owns the attached surface and deletes it through the virtual destructor.
class IPlugBase;

class IGraphicsBase {
public:
  virtual ~IGraphicsBase() = default;

  // A parameter's value reaches the controls bound to it: a position when
  // `normalized` is true, else a plain value for the surface to convert.
  virtual void SetParameterFromPlug(int paramIdx, double value, bool normalized) = 0;

  // Called once by IPlugBase::AttachGraphics, under the plug-in lock, before
  // the first values are pushed.
  virtual void OnAttached(IPlugBase* /*pPlug*/) {}
};
