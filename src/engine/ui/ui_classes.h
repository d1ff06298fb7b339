#pragma once
// Makes the toolkit's controls known to scene files by their type names
// ("Button", "VBoxContainer", "TextureRect", ...). Called once at start-up;
// calling it again does nothing.

namespace kelvari {

void register_ui_node_classes();

}  // namespace kelvari
