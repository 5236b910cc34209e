// The HUD messages' queue and the important message.

#include "morv/core/hud_message_queue.h"

std::deque<HudMessage> hud_messages;
ImportantMessage important_message;
