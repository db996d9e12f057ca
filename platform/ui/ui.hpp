#pragma once
// User-interface controls on screen canvases: text, images, raw images, buttons, sliders,
// dropdowns, text fields, on-screen joysticks, and pointer press / drag / release events for any
// component (pointer_handlers.hpp). Controls are components on scene objects placed by a
// UiRect under a Canvas; UiSystem routes input to them and draws them.

#include "platform/ui/button.hpp"
#include "platform/ui/canvas.hpp"
#include "platform/ui/control.hpp"
#include "platform/ui/dropdown.hpp"
#include "platform/ui/form_rect.hpp"
#include "platform/ui/graphic.hpp"
#include "platform/ui/method_binding.hpp"
#include "platform/ui/modal.hpp"
#include "platform/ui/on_screen_joystick.hpp"
#include "platform/ui/pointer_handlers.hpp"
#include "platform/ui/raw_image.hpp"
#include "platform/ui/slider.hpp"
#include "platform/ui/sprite_image.hpp"
#include "platform/ui/text.hpp"
#include "platform/ui/text_input.hpp"
#include "platform/ui/ui_rect.hpp"
#include "platform/ui/ui_system.hpp"
