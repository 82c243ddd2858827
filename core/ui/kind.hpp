#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace ui {

// Every kind of node the renderer can draw. The protocol carries them by name (see kindName);
// docs/ui-protocol.md describes what each one is drawn with.
enum class Kind : std::uint8_t {
  App, Page, Header, Content, Footer, Toolbar, Title, Buttons, BackButton, Button, IconButton, Icon,
  Segment, SegmentButton, List, ListHeader, Item, ItemSliding, ItemOptions, ItemOption,
  Avatar, Thumbnail, Image, Video, Audio,
  Label, Note, Text, Span, Link, Badge, Chip,
  Input, Textarea, Searchbar, Toggle, Checkbox, RadioGroup, Radio, Select, Option, Datetime,
  Progress, Spinner, Skeleton, Fab, Refresher, Card, Grid, Row, Col, Tabs, Tab, Menu, Qr, Carousel,
  VirtualList, Modal, Console, Box,
};

inline constexpr int kKindCount = static_cast<int>(Kind::Box) + 1;

std::string_view kindName(Kind kind);
std::optional<Kind> kindFromName(std::string_view name);

// What the page can report about a node.
// `Enter`: the Return key pressed in a text field.
enum class Event : std::uint8_t { Tap, Input, Change, Range, Refresh, Dismiss, Enter };

inline constexpr int kEventCount = static_cast<int>(Event::Enter) + 1;

std::string_view eventName(Event event);
std::optional<Event> eventFromName(std::string_view name);

}  // namespace ui
