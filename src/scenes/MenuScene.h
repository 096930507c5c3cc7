#pragma once
#include <string>

namespace platform {
class Engine;
}

namespace scenes {

// The menu scene (scene 0): the menu controller and its windows, the music
// template, the skin carousel with its camera, and the night sky behind.
//
// Every window is a direct child of the object "Canvas", named as the menu
// opens it: "Main", "Difficulty", "Controls", "Orientation", "Skins",
// "Account", "Highscore" and the message window "Communique". A button is
// named after the operation it calls and its argument ("Play",
// "Difficulty:2", "SkinMove:-1", "WindowShow:Controls"); its label is its
// child "Text". Within a window the buttons come in reading order, which is
// the order of the window's children.
void BuildMenuScene(platform::Engine& engine);

// The tutorial video's address that the menu's "How to play" opens.
void SetTutorialUrl(std::string url);
const std::string& TutorialUrl();

}  // namespace scenes
