/*
 * Builds the gallery's node tree from the screen's own fields, one section at a time, and changes
 * those fields from handlers placed in that tree. view() rebuilds everything from state; handlers
 * write through mutableSelf, and the next view shows the result. Overlays run as coroutines
 * spawned on Ui; each keeps a weak pointer to alive_ and writes answer_ only if the screen still
 * exists after its await. The owner shows the view before calling start, so an overlay posted
 * there opens on a page that already has the screen.
 */
#include "core/ui/gallery_screen.hpp"

#include <boost/asio/post.hpp>

#include "core/ui/builders.hpp"

namespace ui {

namespace {

// Kept out of the coroutines: g++ 12 miscompiles braced lists of string literals inside them.
std::vector<SheetEntry> sheetEntries() { return {"Share", "Copy", {"Delete", "destructive"}}; }
std::vector<AlertButton> alertButtons() { return {{"OK", "confirm"}}; }
std::vector<PromptInput> promptInputs() { return {{"name", "New name", "Gallery"}}; }
ModalSpec modalSpec() { return {}; }

constexpr const char* kLogo = "/images/logo-pic.svg";
// Row count of the virtual list; the index callback numbers rows from 1 in their text and from 0
// in their keys.
constexpr std::size_t kLongListRows = 1000;
}  // namespace

// section_ reads options_ after it was moved into, which holds because options_ is declared before
// section_.
GalleryScreen::GalleryScreen(Root& root, Options options)
    : ui_(root), options_(std::move(options)), section_(options_.section) {
  // The four rows of the lists section, each removable by its Delete option.
  for (const char* name : {"Alice", "Bob", "Carol", "Dave"}) rows_.emplace_back(name);
}

void GalleryScreen::start() {
  if (options_.console) {
    auto& console = ui_.root().console();
    console.setVisible(true);
    console.append("[Log ID: 1] 12:00:05:                 => tessary log: gallery_screen.cpp Line: 1, Column: 1\n"
                   "\"<b>markup stays text</b>\"\n---\n");
    console.append("[Log ID: 2] 12:00:06:                 => tessary log: gallery_screen.cpp Line: 2, Column: 1\n"
                   "{\"screen\":\"gallery\"}\n---\n");
  }
  menuOpen_ = options_.menu;
  // Opened from the loop: by then the page has heard it is ready and gets the overlay's frame.
  if (!options_.overlay.empty())
    asio::post(ui_.root().executor(), [this, alive = std::weak_ptr<bool>(alive_)] {
      // alive_ is destroyed with the screen, so a posted open that runs later finds the weak
      // pointer expired and does nothing.
      if (alive.lock()) open(options_.overlay);
    });
  ui_.changed();
}

// The segment keyed "sections" selects what sectionView shows: its change handler stores the
// chosen value's text in section_.
Node GalleryScreen::view() const {
  return page(header(toolbar(backButton(), title("Kit gallery"),
                             buttons("end", iconButton("ellipsis-vertical").key("more").onTap([] {})))),
              content(segments(section_, {{"basics", label("Basics")},
                                          {"lists", label("Lists")},
                                          {"forms", label("Forms")},
                                          {"media", label("Media")},
                                          {"video", label("Video")},
                                          {"overlays", label("Overlays")}})
                          .key("sections")
                          .onChange([this](const Value& value) {
                            mutableSelf()->section_ = value.text();
                          }),
                      sectionView()),
              footer(tabs(tab("chats", "chatbubbles-outline", "Chats").prop("selected", true),
                          tab("events", "calendar-outline", "Events"), tab("wallet", "wallet-outline", "Wallet"))));
}

// Unknown section names fall back to basics; each section root is keyed by its name, so diff,
// which pairs children by key, never pairs one section's tree with another's.
Node GalleryScreen::sectionView() const {
  if (section_ == "lists") return lists().key("lists");
  if (section_ == "forms") return forms().key("forms");
  if (section_ == "media") return media().key("media");
  if (section_ == "video") return videos().key("video");
  if (section_ == "overlays") return overlays().key("overlays");
  return basics().key("basics");
}

Node GalleryScreen::basics() const {
  // Both "tap-me" and the fab increment taps_, so one tap on each reads "Taps: 2".
  auto* self = mutableSelf();
  return box(
      card(title("Card title"), note("Card subtitle"),
           text(span("Plain text with "), textLink("a link", "https://example.org/"), span(" inside it.")))
          .key("card"),
      box(label("Taps: " + std::to_string(taps_)).key("taps"),
          button("Tap me").key("tap-me").onTap([self] { ++self->taps_; }),
          button("Outline").prop("fill", "outline"), button("Disabled").disabled(),
          iconButton("heart-outline").key("like").onTap([] {}))
          .cls("tessary-row"),
      box(chip("Chip"), chip("Danger").color("danger"), badge(3), badge("new").color("success"), icon("star"),
          note("A note"))
          .cls("tessary-row"),
      box(avatar(kLogo), thumbnail(kLogo), image(kLogo, "64px", "64px"), spinner(), qr("tessary://gallery").key("qr"))
          .cls("tessary-row"),
      progress(0.4, 0.7).key("progress"), skeleton(2),
      grid(row(col(label("Grid 1")), col(label("Grid 2")), col(label("Grid 3")))),
      fab("add").key("fab").onTap([self] { ++self->taps_; }));
}

// Rows are keyed "person-" plus the name, so removing one drops only that row; the badge shows the
// name's length, 5 for "Alice".
Node GalleryScreen::lists() const {
  auto* self = mutableSelf();
  std::vector<Node> people;
  for (const auto& name : rows_) {
    people.push_back(itemSliding(item(startSlot(avatar(kLogo)), label(name), endSlot(badge(name.size())))
                                     .onTap([] {}),
                                 {itemOption("Delete").color("danger").onTap([self, name] {
                                   // std::erase removes every row equal to the captured name, not
                                   // only the first.
                                   std::erase(self->rows_, name);
                                 })})
                         .key("person-" + name));
  }
  // Each refresh adds one to refreshed_, which the list header shows, "People (refreshed 1)" after
  // the first pull.
  return box(refresher().onRefresh([self] { ++self->refreshed_; }),
             list(listHeader("People (refreshed " + std::to_string(refreshed_) + ")"), std::move(people)).key("people"),
             list(listHeader("Loading"), skeleton(2)).key("loading"),
             virtualList("long", kLongListRows, [](std::size_t i) {
               // Index 0 shows "Row 1" and is keyed "long-0".
               return item(label("Row " + std::to_string(i + 1)), endSlot(note(std::to_string(i + 1))))
                   .key("long-" + std::to_string(i));
             }));
}

// Each control shows its stored field and writes back on input or change; the greeting falls back
// to "stranger" while the name is empty.
Node GalleryScreen::forms() const {
  auto* self = mutableSelf();
  return list(
      item(input("name", "Your name", name_).prop("label", "Name").onInput([self](std::string text) {
        self->name_ = std::move(text);
      })),
      item(textarea("about", "About you", about_, 120).prop("label", "About").onInput([self](std::string text) {
        self->about_ = std::move(text);
      })),
      searchbar("search", "Search...", search_).onInput([self](std::string text) { self->search_ = std::move(text); }),
      item(toggle("notify", "Notifications", notify_).onChange([self](const Value& v) { self->notify_ = v.flag(); })),
      item(checkbox("agree", "I agree", agreed_).onChange([self](const Value& v) { self->agreed_ = v.flag(); })),
      radioGroup("size", size_, {option("s", "Small"), option("m", "Medium"), option("l", "Large")})
          .onChange([self](const Value& v) { self->size_ = v.text(); }),
      item(select("colour", "Colour", colour_, {option("blue", "Blue"), option("green", "Green")})
               .onChange([self](const Value& v) { self->colour_ = v.text(); })),
      item(datetime("date", date_, "date").onChange([self](const Value& v) { self->date_ = v.text(); })),
      item(label("Hello, " + (name_.empty() ? std::string("stranger") : name_)).key("greeting")));
}

// The menu's open prop follows menuOpen_; the button toggles it, and dismissing from the page sets
// it false so the field stays in step.
Node GalleryScreen::media() const {
  auto* self = mutableSelf();
  return box(video("").prop("poster", kLogo).key("video"), audio("").key("audio"),
             carousel(card(title("One")), card(title("Two")), card(title("Three"))).key("carousel"),
             button(menuOpen_ ? "Close menu" : "Open menu").key("menu-button").onTap([self] {
               self->menuOpen_ = !self->menuOpen_;
             }),
             menu(toolbar(title("Menu")), list(item(label("Profile")), item(label("Settings"))))
                 .key("menu")
                 .prop("open", menuOpen_)
                 .onDismiss([self] { self->menuOpen_ = false; }));
}

// A call picture as the call screens will show it, plain and mirrored (the own camera's view).
Node GalleryScreen::videos() const {
  const auto src = std::string("/media/") + kGalleryPicture;
  // The mirrored copy is also muted, so only one of the two pictures plays sound.
  auto mirrored = video(src).prop("mirrored", true).prop("muted", true).key("mirrored-picture");
  return box(grid(row(col(video(src).key("picture")).prop("size", "6"), col(std::move(mirrored)).prop("size", "6"))),
             note("The call engine's test camera: start the window with --test-media.").key("video-note"));
}

Node GalleryScreen::overlays() const {
  auto* self = mutableSelf();
  // opener returns a tap handler that keeps the string literal's pointer and opens that overlay
  // when tapped.
  auto opener = [self](const char* name) { return [self, name] { self->open(name); }; };
  return list(item(label("Last answer: " + answer_).key("answer")),
              item(button("Confirm").key("open-confirm").onTap(opener("confirm"))),
              item(button("Action sheet").key("open-sheet").onTap(opener("sheet"))),
              item(button("Alert").key("open-alert").onTap(opener("alert"))),
              item(button("Prompt").key("open-prompt").onTap(opener("prompt"))),
              item(button("Toast").key("open-toast").onTap(opener("toast"))),
              item(button("Modal sheet").key("open-modal").onTap(opener("modal"))));
}

// "Choose this" closes the modal with "chosen", the value handleModal then writes into answer_.
Node GalleryScreen::modalView() const {
  auto* self = mutableSelf();
  return page(header(toolbar(title("Modal sheet"))),
              content(list(item(label("Drag me up or down")),
                           item(button("Choose this").key("choose").onTap([self] { self->ui_.closeModal("chosen"); })))));
}

// Names not listed open nothing; the toast is shown directly, with no coroutine and no answer.
void GalleryScreen::open(const std::string& overlay) {
  if (overlay == "confirm") ui_.spawn(handleConfirm());
  else if (overlay == "sheet") ui_.spawn(handleSheet());
  else if (overlay == "alert") ui_.spawn(handleAlert());
  else if (overlay == "prompt") ui_.spawn(handlePrompt());
  else if (overlay == "modal") ui_.spawn(handleModal());
  else if (overlay == "toast") ui_.toast("Saved to the gallery", 3000);
}

asio::awaitable<void> GalleryScreen::handleConfirm() {
  std::weak_ptr<bool> alive = alive_;
  bool confirmed = co_await ui_.confirm("Are you sure you want to delete this row?", "Delete");
  // The screen may have been destroyed during the await, so alive_ is checked before answer_ is
  // touched.
  if (!alive.lock()) co_return;
  answer_ = confirmed ? "confirmed" : "not confirmed";
}

asio::awaitable<void> GalleryScreen::handleSheet() {
  std::weak_ptr<bool> alive = alive_;
  auto chosen = co_await ui_.actionSheet("Actions for the row", sheetEntries());
  if (!alive.lock()) co_return;
  // An empty result, such as a dismissed sheet, records "none".
  answer_ = chosen ? *chosen : "none";
}

asio::awaitable<void> GalleryScreen::handleAlert() {
  std::weak_ptr<bool> alive = alive_;
  auto chosen = co_await ui_.alert("Alert", "Something happened.", alertButtons());
  if (!alive.lock()) co_return;
  answer_ = chosen ? *chosen : "none";
}

asio::awaitable<void> GalleryScreen::handlePrompt() {
  std::weak_ptr<bool> alive = alive_;
  auto values = co_await ui_.prompt("Rename", promptInputs(), "Save");
  if (!alive.lock()) co_return;
  // The answer is the value of the input named "name", the only input promptInputs defines.
  answer_ = values ? values->at("name") : std::string("none");
}

asio::awaitable<void> GalleryScreen::handleModal() {
  std::weak_ptr<bool> alive = alive_;
  // The modal's content comes from modalView through this lambda, which captures this, so it
  // relies on the screen outliving the modal.
  auto value = co_await ui_.modal(modalSpec(), [this] { return modalView(); });
  if (!alive.lock()) co_return;
  answer_ = value ? *value : "none";
}

}  // namespace ui
