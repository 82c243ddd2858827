#pragma once

#include <string>
#include <string_view>

// A person or chat without a picture is told apart by the letters of its name on a colour of its
// own: the same name gets the same colour on every screen and in every session.
namespace ui {

// How many colours the page's palette holds for avatars without a picture.
inline constexpr int kAvatarTints = 8;

// The first letter of the name's first word and of its last ("Weekend trip": "WT", "alice": "A"),
// skipping what is not a letter or digit ("@bob": "B", "🎉 Party": "P"). ASCII letters are upper-cased
// here; the page upper-cases the rest.
std::string initialsOf(std::string_view name);

// The palette entry of a name, 0 to kAvatarTints - 1.
int avatarTint(std::string_view name);

}  // namespace ui
