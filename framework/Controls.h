#pragma once
// Our small window framework, one header for all its controls: the base and the containers,
// then one unit per family of controls.
#include "framework/ControlBase.h"
#include "framework/Buttons.h"
#include "framework/CheckBox.h"
#include "framework/HotFrame.h"
#include "framework/ListControls.h"
#include "framework/TextControls.h"
#include "framework/Timer.h"
