// CCmdTarget: a class that receives commands and messages through its message map.
#pragma once

#include "afx/core/cobject.h"

class CCmdTarget : public CObject {
 public:
  ~CCmdTarget() override = default;

 protected:
  CCmdTarget() = default;
};
