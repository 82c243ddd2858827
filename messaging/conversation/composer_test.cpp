// The composer at the foot of the conversation screen, through the test driver against the double.
#include "messaging/conversation/composer.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>

#include <boost/asio/post.hpp>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include "core/app/testing/harness.hpp"
#include "devservice/messaging/messaging.hpp"
#include "files/attachment_upload.hpp"
#include "messaging/conversation/chat_screen.hpp"
#include "messaging/conversation/message_row.hpp"

namespace messaging::conversation {
namespace {

using app::testing::Harness;
using devservice::ChatSeed;
using devservice::MessageSeed;
namespace json = boost::json;

// Paths the composer's requests reach on the double, used to filter its request log; the create
// path puts "message" before the chat id while per-message paths put it after, and `action` may
// hold a slash, as in "history/add".
std::string createPath(std::int64_t chat) { return "/api-general/messages/v1/message/" + std::to_string(chat) + "/create/"; }
std::string messagePath(std::int64_t chat, std::int64_t message, const std::string& action) {
  return "/api-general/messages/v1/" + std::to_string(chat) + "/message/" + std::to_string(message) + "/" + action + "/";
}
std::string participantsPath(std::int64_t chat) {
  return "/api-general/chats/v1/chat/" + std::to_string(chat) + "/participants/";
}

// A joined chat with bob as the other member; the double numbers seeded messages from 1 in order,
// so the first one appears as "message-1".
ChatSeed chatOf(std::vector<MessageSeed> messages) {
  ChatSeed seed;
  seed.name = "Talk";
  seed.others = {"bob"};
  seed.messages = std::move(messages);
  seed.joined = true;
  return seed;
}

TEST(ComposerText, LineBreaksGoBlanksTrimAndRecordingsAreNamedByLocalTime) {
  // Both "\n" and "\r\n" are dropped with no space put in their place, and trimming an all-blank
  // string leaves it empty.
  EXPECT_EQ(withoutLineBreaks("one\ntwo\r\nthree\n"), "onetwothree");
  EXPECT_EQ(trimmed(" \t "), "");
  EXPECT_EQ(trimmed("  a b "), "a b");
  // TZ is set and tzset called before recordingName so the local time it formats is UTC on any
  // machine, which keeps the expected names fixed.
  setenv("TZ", "UTC", 1);
  tzset();
  EXPECT_EQ(recordingName(1726050030), "rec_Sep_11_2024_10_20_30.wav");
  EXPECT_EQ(recordingName(1704070805), "rec_Jan_01_2024_01_00_05.wav");
}

struct ComposerTest : ::testing::Test {
  // Every test starts signed in as alice with the desktop double already in the harness, so later
  // assignments to desktop.chooseFiles reach the app.
  ComposerTest() {
    h.desktop = &desktop;
    h.signIn("alice");
  }

  void openChat(std::int64_t chat) {
    h.open("/chats/chat/" + std::to_string(chat));
    waitLoaded(chat);
  }
  void waitLoaded(std::int64_t chat) {
    // A chat counts as loaded once its participants were requested and no progress indicator is
    // left; the UI dump is printed if the wait runs out.
    ASSERT_TRUE(h.waitFor([&] { return !h.requestsTo(participantsPath(chat)).empty() && !h.ui.screen().has("progress"); }))
        << h.ui.dump();
    h.settle();
  }
  // byKey throws TestFailure when no element has the key; this turns that into false so tests can
  // assert absence.
  bool hasKey(std::string_view key) {
    try {
      h.ui.byKey(key);
      return true;
    } catch (const ui::TestFailure&) {
      return false;
    }
  }
  void type(const std::string& text) {
    h.ui.type(h.ui.byKey("composer"), text);
    h.settle();
  }
  std::string field() { return h.ui.byKey("composer").prop("value"); }
  void pressReturn() {
    // Return is simulated as the page frame the composer receives: an "enter" event addressed to
    // the composer element's id.
    h.ui.root().onPageFrame(json::object{{"type", "event"}, {"id", h.ui.byKey("composer").id()}, {"event", "enter"}});
    h.settle();
  }
  json::value lastBody(const std::string& path) {
    auto requests = h.requestsTo(path);
    // With no request yet a JSON null comes back, so a following .at() throws and fails the test;
    // otherwise the newest request's body is parsed.
    if (requests.empty()) return nullptr;
    return json::parse(requests.back().body);
  }
  // The position of the first request to `path` in the double's log.
  std::size_t firstAt(const std::string& path) {
    auto log = h.service.requestLog();
    for (std::size_t i = 0; i < log.size(); ++i) {
      // rfind at 0 is a prefix test; when nothing matches the log size is returned, so an ordering
      // check against a present request fails.
      if (log[i].path.rfind(path, 0) == 0) return i;
    }
    return log.size();
  }
  // A file in the profile's "chosen" folder, written unless `contents` is empty.
  app::ChosenFile chosenFile(const std::string& name, const std::string& type, const std::string& contents) {
    const auto folder = h.profile / "chosen";
    std::filesystem::create_directories(folder);
    // An empty `contents` leaves the file unwritten while the entry still reports a nonzero size,
    // giving a test a file that is missing on disk.
    if (!contents.empty()) std::ofstream(folder / name) << contents;
    return {(folder / name).string(), name, contents.empty() ? 4u : contents.size(), type};
  }
  // The user picks "Choose file" from the attach sheet and the window's chooser gives `chosen`.
  void chooseFiles(std::vector<app::ChosenFile> chosen) {
    // `chosen` is copied into the callback, and the answer is posted to the UI context so it
    // arrives on a later turn of the loop, not inside the tap.
    desktop.chooseFiles = [this, chosen](app::FileChoice, app::Desktop::FilesChosen done) {
      asio::post(h.ui.context(), [done, chosen] { done(chosen); });
    };
    h.ui.byKey("attach").tap();
    h.ui.sheet(kAttachSheetHeader).choose(kChooseFile);
  }
  // dynamic_cast to a reference throws std::bad_cast if the current screen is not a ChatScreen,
  // failing the test.
  ChatScreen& screen() { return dynamic_cast<ChatScreen&>(*h.root().router().currentScreen()); }

  // desktop is declared before h, so it is built first and destroyed last, keeping the pointer the
  // constructor stores in h valid for the harness's whole life.
  app::Desktop desktop;
  Harness h{addScreens};
};

TEST_F(ComposerTest, TypingKeepsOneLineAndSwitchesBetweenMicrophoneAndSend) {
  auto chat = h.messaging.seedPublicChat("alice", chatOf({}));
  openChat(chat);
  // With an empty field the microphone shows in place of send; non-blank text swaps them.
  EXPECT_TRUE(hasKey("microphone"));
  EXPECT_FALSE(hasKey("send"));
  type("first line\nsecond\r\nthird");
  EXPECT_EQ(field(), "first linesecondthird");
  EXPECT_TRUE(hasKey("send"));
  EXPECT_FALSE(hasKey("microphone"));
  // Only blanks: nothing to send, so no send button and no request.
  type("   ");
  EXPECT_FALSE(hasKey("send"));
  EXPECT_TRUE(hasKey("microphone"));
  EXPECT_TRUE(h.requestsTo(createPath(chat)).empty());
}

TEST_F(ComposerTest, SendingTextCreatesTheMessageTrimmedAndEmptiesTheBar) {
  auto chat = h.messaging.seedPublicChat("alice", chatOf({{"bob", "hi"}}));
  openChat(chat);
  type("  hello there  ");
  h.ui.byKey("send").tap();
  // Both are waited on: exactly one create request, and the field emptied after it.
  ASSERT_TRUE(h.waitFor([&] { return h.requestsTo(createPath(chat)).size() == 1 && field().empty(); })) << h.ui.dump();
  h.settle();
  // The sent text is trimmed at both ends, and with no quote the content has no "quote" key at
  // all.
  EXPECT_EQ(lastBody(createPath(chat)).at("content").at("text"), "hello there");
  EXPECT_FALSE(lastBody(createPath(chat)).at("content").as_object().contains("quote"));
  // The seeded message is message-1, so the one just sent appears as message-2 and the double then
  // holds two.
  EXPECT_TRUE(h.ui.byKey("message-2").has("hello there")) << h.ui.byKey("messages").dump();
  EXPECT_EQ(h.messaging.messageCount(chat), 2u);
}

TEST_F(ComposerTest, ReturnSendsWhatTheSendButtonWouldAndNothingInABlankField) {
  auto chat = h.messaging.seedPublicChat("alice", chatOf({{"alice", "first try"}}));
  openChat(chat);
  type("   ");
  pressReturn();
  EXPECT_TRUE(h.ui.toasts().empty());
  EXPECT_TRUE(h.requestsTo(createPath(chat)).empty());

  type("sent with return");
  pressReturn();
  ASSERT_TRUE(h.waitFor([&] { return h.requestsTo(createPath(chat)).size() == 1; })) << h.ui.dump();
  EXPECT_EQ(lastBody(createPath(chat)).at("content").at("text"), "sent with return");
  h.settle();
  EXPECT_EQ(field(), "");

  // In edit mode Return sends the edit.
  h.ui.swipe(h.ui.byKey("message-1").byKey("sliding"), "Edit");
  h.settle();
  type("second try");
  pressReturn();
  // Editing message 1 goes to its update path instead of create.
  ASSERT_TRUE(h.waitFor([&] { return !h.requestsTo(messagePath(chat, 1, "update")).empty(); })) << h.ui.dump();
  EXPECT_EQ(lastBody(messagePath(chat, 1, "update")).at("content").at("text"), "second try");
}

TEST_F(ComposerTest, ATextOverTheServiceLimitShowsItsErrorAndKeepsTheText) {
  auto chat = h.messaging.seedPublicChat("alice", chatOf({}));
  openChat(chat);
  // One character over the service limit: the double refuses it and its error text is shown as the
  // toast.
  const std::string huge(devservice::kMaxMessageText + 1, 'x');
  type(huge);
  h.ui.byKey("send").tap();
  ASSERT_TRUE(h.waitFor([&] { return !h.ui.toasts().empty(); })) << h.ui.dump();
  EXPECT_EQ(h.ui.toasts().back(), devservice::kMessageTooLong);
  // The rejected text stays in the composer, send stays enabled and no message is stored.
  EXPECT_EQ(screen().composer().newMessageInput(), huge);
  EXPECT_FALSE(h.ui.byKey("send").disabled());
  EXPECT_EQ(h.messaging.messageCount(chat), 0u);
}

TEST_F(ComposerTest, AQuoteIsSentWithTheMessageAndCancelDropsIt) {
  auto chat = h.messaging.seedPublicChat("alice", chatOf({{"bob", "their words"}}));
  openChat(chat);
  // Swiping to the quote action shows a preview naming the author; cancel removes it before
  // anything is sent.
  h.ui.swipe(h.ui.byKey("message-1").byKey("sliding"), kSwipeQuote);
  ASSERT_TRUE(h.waitFor([&] { return hasKey("quote-preview"); }));
  EXPECT_EQ(h.ui.byKey("quote-preview").byKey("name").text(), "Quoting @bob: ");
  h.ui.byKey("quote-cancel").tap();
  h.settle();
  EXPECT_FALSE(hasKey("quote-preview"));

  h.ui.swipe(h.ui.byKey("message-1").byKey("sliding"), kSwipeQuote);
  ASSERT_TRUE(h.waitFor([&] { return hasKey("quote-preview"); }));
  type("agreed");
  h.ui.byKey("send").tap();
  ASSERT_TRUE(h.waitFor([&] { return h.requestsTo(createPath(chat)).size() == 1; }));
  h.settle();
  // The quote travels inside the new message's content with the quoted text, the quoted message's
  // id and its author's username and full name; the preview is gone once sent.
  const auto content = lastBody(createPath(chat)).at("content");
  EXPECT_EQ(content.at("text"), "agreed");
  EXPECT_EQ(content.at("quote").at("text"), "their words");
  EXPECT_EQ(content.at("message_id"), 1);
  EXPECT_EQ(content.at("user").at("username"), "@bob");
  EXPECT_EQ(content.at("user").at("fullname"), "@bob Bob Baker");
  EXPECT_FALSE(hasKey("quote-preview"));
}

TEST_F(ComposerTest, AnEditAddsTheHistoryEntryBeforeTheUpdateAndReplacesTheContent) {
  auto chat = h.messaging.seedPublicChat("alice", chatOf({{"alice", "first words"}}));
  openChat(chat);
  h.ui.swipe(h.ui.byKey("message-1").byKey("sliding"), "Edit");
  h.settle();
  // Starting an edit shows the banner, puts the old text in the field and stores the original
  // under "oldMessage" in local user data.
  EXPECT_TRUE(h.ui.byKey("footer").has(kEditingBanner));
  EXPECT_EQ(field(), "first words");
  EXPECT_TRUE(h.store->getLocalUserData("oldMessage").has_value());
  type("better words");
  h.ui.byKey("send-edit").tap();
  const auto update = messagePath(chat, 1, "update");
  const auto history = messagePath(chat, 1, "history/add");
  ASSERT_TRUE(h.waitFor([&] { return !h.requestsTo(update).empty() && !hasKey("editing"); })) << h.ui.dump();
  h.settle();
  // The history entry holding the previous text must be requested before the update; firstAt
  // compares their first positions in the log.
  EXPECT_LT(firstAt(history), firstAt(update));
  EXPECT_EQ(lastBody(history).at("previous_content").at("text"), "first words");
  EXPECT_EQ(lastBody(update).at("content").at("text"), "better words");
  EXPECT_TRUE(h.ui.byKey("message-1").has("better words"));
  // After the update the stored original is removed and the field emptied.
  EXPECT_FALSE(h.store->getLocalUserData("oldMessage").has_value());
  EXPECT_EQ(field(), "");

  // Cancelling another edit sends nothing and forgets the message being edited.
  h.ui.swipe(h.ui.byKey("message-1").byKey("sliding"), "Edit");
  h.settle();
  EXPECT_TRUE(h.store->getLocalUserData("oldMessage").has_value());
  h.ui.byKey("edit-cancel").tap();
  h.settle();
  EXPECT_FALSE(h.store->getLocalUserData("oldMessage").has_value());
  EXPECT_FALSE(hasKey("editing"));
  // Still only the one update from before: cancelling sends no request.
  EXPECT_EQ(h.requestsTo(update).size(), 1u);
}

TEST_F(ComposerTest, TwoAttachmentsAreCreatedUploadingThenPatchedWithTheirLinksAndARemovedOneNeverGoes) {
  const auto folder = h.profile / "chosen";
  std::filesystem::create_directories(folder);
  std::vector<app::ChosenFile> chosen;
  // Three files are written under the profile; the third is removed before sending.
  for (const char* name : {"a.txt", "b.txt", "dropped.txt"}) {
    std::ofstream(folder / name) << "bytes of " << name;
    chosen.push_back({(folder / name).string(), name, 12, "text/plain"});
  }
  desktop.chooseFiles = [this, chosen](app::FileChoice choice, app::Desktop::FilesChosen done) {
    // The chooser is asked to allow several files at once.
    EXPECT_TRUE(choice.multiple);
    asio::post(h.ui.context(), [done, chosen] { done(chosen); });
  };
  auto chat = h.messaging.seedPublicChat("alice", chatOf({}));
  openChat(chat);
  h.ui.byKey("attach").tap();
  h.ui.sheet(kAttachSheetHeader).choose(kChooseFile);
  ASSERT_TRUE(h.waitFor([&] { return hasKey("attachments"); })) << h.ui.dump();
  EXPECT_TRUE(h.ui.byKey("attachments").has("Attachments to your message (3): "));
  // The removed entry's id is kept to check it is missing from what is sent.
  const auto dropped = screen().composer().attachments().back().id;
  h.ui.byKey("attachment-" + dropped).byKey("delete").tap();
  h.settle();
  EXPECT_TRUE(h.ui.byKey("attachments").has("Attachments to your message (2): "));
  h.ui.byKey("send").tap();
  ASSERT_TRUE(h.waitFor([&] { return h.requestsTo(createPath(chat)).size() == 1; }));
  const auto createBody = lastBody(createPath(chat));
  // The message is created first, with one media entry per remaining attachment, each marked
  // "uploading".
  const auto& created = createBody.at("content").at("media").as_array();
  ASSERT_EQ(created.size(), 2u);
  for (const auto& item : created) EXPECT_EQ(item.at("status"), "uploading");
  const auto updates = messagePath(chat, 1, "update");
  // Two update requests to message 1 follow; the last lists each entry as "upload" with a
  // non-empty URL and none with the removed id.
  ASSERT_TRUE(h.waitFor([&] { return h.requestsTo(updates).size() == 2; })) << h.ui.dump();
  h.settle();
  const auto updateBody = lastBody(updates);
  for (const auto& item : updateBody.at("content").at("media").as_array()) {
    EXPECT_EQ(item.at("status"), "upload") << item;
    EXPECT_FALSE(item.at("url").as_string().empty());
    EXPECT_NE(item.at("id"), json::value(dropped));
  }
  // Afterwards the strip closes, and these updates do not mark the message edited.
  EXPECT_FALSE(hasKey("attachments"));
  // The uploads finishing is not an edit of the message.
  EXPECT_FALSE(h.ui.has(kEditedText)) << h.ui.dump();
}

TEST_F(ComposerTest, ACameraPhotoOpensTheEditorAndTheEditedPictureBecomesItsPreviewAndData) {
  auto chat = h.messaging.seedPublicChat("alice", chatOf({}));
  openChat(chat);
  h.ui.byKey("attach").tap();
  h.ui.sheet(kAttachSheetHeader).choose(kTakePhoto);
  ASSERT_TRUE(h.waitFor([&] { return hasKey("gallery-camera"); })) << h.ui.dump();
  // The camera view's "still" prop is the id the page posts the picture under; onPageBlob returns
  // whether the blob was accepted.
  const auto still = h.ui.byKey("gallery-camera").prop("still");
  ASSERT_TRUE(screen().onPageBlob({"photo", still, "image/jpeg", "camera picture"}));
  ASSERT_TRUE(h.waitFor([&] { return screen().composer().attachments().size() == 1; })) << h.ui.dump();
  h.settle();
  // The editor is open on the photo: the strip waits for it to close.
  ASSERT_TRUE(hasKey("gallery-editor"));
  EXPECT_FALSE(hasKey("attachments"));
  const auto& taken = screen().composer().attachments().front();
  // The attachment's URL is also the composer's photo and the editor's source; with an attachment
  // present the microphone is hidden.
  EXPECT_EQ(taken.url, screen().composer().photo());
  EXPECT_EQ(h.ui.byKey("gallery-editor").prop("src"), taken.url);
  EXPECT_FALSE(hasKey("microphone"));

  const auto editorId = h.ui.byKey("gallery-editor").prop("editorId");
  // The editor posts its result under its own editorId; the edited picture replaces the preview
  // URL and becomes the single data-URL chunk whose decoded bytes are the edited ones.
  ASSERT_TRUE(screen().onPageBlob({"editor", editorId, "image/png", "edited picture"}));
  ASSERT_TRUE(h.waitFor([&] { return !hasKey("gallery-editor"); })) << h.ui.dump();
  h.settle();
  const auto& edited = screen().composer().attachments().front();
  EXPECT_NE(edited.url, still);
  EXPECT_EQ(edited.url, screen().composer().photo());
  ASSERT_EQ(edited.chunks_list.size(), 1u);
  EXPECT_EQ(files::fromDataUrl(edited.chunks_list[0])->second, "edited picture");
  EXPECT_EQ(h.ui.byKey("attachments").byKind("thumbnail").prop("src"), edited.url);

  // The edit control opens the editor on the preview again; delete clears the photo.
  h.ui.byKey("attachment-" + edited.id).byKey("edit").tap();
  h.settle();
  ASSERT_TRUE(hasKey("gallery-editor"));
  EXPECT_EQ(h.ui.byKey("gallery-editor").prop("src"), edited.url);
  // Cancelling the editor arrives as a change whose value is a JSON cancel event.
  h.ui.change(h.ui.byKey("gallery-editor"), ui::Value(std::string(R"({"event":"cancel"})")));
  h.settle();
  h.ui.byKey("attachment-" + edited.id).byKey("delete").tap();
  h.settle();
  // Deleting the only attachment clears both the list and the photo, and the microphone returns.
  EXPECT_TRUE(screen().composer().attachments().empty());
  EXPECT_TRUE(screen().composer().photo().empty());
  EXPECT_TRUE(hasKey("microphone"));
}

TEST_F(ComposerTest, AChosenPictureShowsAPreviewAndOtherFilesAnIcon) {
  const auto folder = h.profile / "chosen";
  auto chat = h.messaging.seedPublicChat("alice", chatOf({}));
  openChat(chat);
  chooseFiles({chosenFile("pic.png", "image/png", "png bytes"), chosenFile("notes.txt", "text/plain", "text")});
  ASSERT_TRUE(h.waitFor([&] { return hasKey("attachments"); })) << h.ui.dump();
  const auto& entries = screen().composer().attachments();
  ASSERT_EQ(entries.size(), 2u);
  // The picture's preview URL contains "/local/" and not the disk folder's path; the text file
  // gets no URL at all.
  EXPECT_EQ(entries[0].url.find("/local/") == std::string::npos, false) << entries[0].url;
  EXPECT_EQ(entries[0].url.find(folder.string()), std::string::npos);
  EXPECT_TRUE(entries[1].url.empty());
  auto picture = h.ui.byKey("attachment-" + entries[0].id);
  EXPECT_EQ(picture.byKind("thumbnail").prop("src"), entries[0].url);
  // Only the picture offers the edit control; hasKey searches the whole screen, so the text file's
  // entry is checked on its own.
  EXPECT_TRUE(hasKey("edit"));
  auto file = h.ui.byKey("attachment-" + entries[1].id);
  EXPECT_THROW(file.byKey("edit"), ui::TestFailure);
}

TEST_F(ComposerTest, AFileGoneFromDiskShowsTheErrorAndSendsNoHalfMessage) {
  auto chat = h.messaging.seedPublicChat("alice", chatOf({}));
  openChat(chat);
  // The second file is never written, so reading it fails: an error toast appears and neither file
  // is added, leaving no strip and no send button.
  chooseFiles({chosenFile("here.txt", "text/plain", "here"), chosenFile("gone.txt", "text/plain", "")});
  ASSERT_TRUE(h.waitFor([&] { return !h.ui.toasts().empty(); })) << h.ui.dump();
  EXPECT_FALSE(hasKey("attachments"));
  EXPECT_FALSE(hasKey("send"));
}

TEST_F(ComposerTest, AVoiceMessageIsTimedUploadedUnderTheDoubleNameAndSentAsAudio) {
  auto chat = h.messaging.seedPublicChat("alice", chatOf({}));
  openChat(chat);
  h.ui.byKey("microphone").tap();
  h.settle();
  EXPECT_TRUE(hasKey("voice-recorder"));
  // The timer starts at 00:00 and follows the harness clock, showing 00:02 once 2000 ms are
  // advanced.
  EXPECT_EQ(h.ui.byKey("recording-time").text(), "00:00");
  h.advance(base::Millis(2000));
  h.settle();
  EXPECT_EQ(h.ui.byKey("recording-time").text(), "00:02");
  h.ui.byKey("stop").tap();
  h.settle();
  // After stop the recorder's name prop holds the name the page must post the recording under.
  const auto name = h.ui.byKey("voice-recorder").prop("name");
  ASSERT_EQ(name.rfind("rec_", 0), 0u) << name;
  // A blob under any other name is refused; the matching one is accepted and the trash control
  // appears.
  EXPECT_FALSE(screen().onPageBlob({"recording", "rec_other.wav", "audio/webm", "stale"}));
  EXPECT_TRUE(screen().onPageBlob({"recording", name, "audio/webm", std::string(64, 'w')}));
  h.settle();
  EXPECT_TRUE(hasKey("trash"));
  h.ui.byKey("send").tap();
  ASSERT_TRUE(h.waitFor([&] { return h.requestsTo(createPath(chat)).size() == 1; })) << h.ui.dump();
  // Sending makes one upload whose multipart filename is the recorder name with ".wav" added,
  // typed audio/wav, then a create with one audio entry whose URL carries ".wav.wav".
  const auto uploads = h.requestsTo("/api-sfs/v1/app-media/upload");
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_NE(uploads[0].body.find("filename=\"" + name + ".wav\""), std::string::npos);
  EXPECT_NE(uploads[0].body.find("audio/wav"), std::string::npos);
  const auto voiceBody = lastBody(createPath(chat));
  const auto& media = voiceBody.at("content").at("media").as_array();
  ASSERT_EQ(media.size(), 1u);
  EXPECT_EQ(media[0].at("type"), "audio");
  EXPECT_NE(media[0].at("url").as_string().find(".wav.wav"), std::string::npos) << media[0];
  h.settle();
  EXPECT_TRUE(hasKey("microphone"));
}

TEST_F(ComposerTest, ARefusedMicrophoneShowsWhyAndTheTrashLeadsBackToText) {
  auto chat = h.messaging.seedPublicChat("alice", chatOf({}));
  openChat(chat);
  h.ui.byKey("microphone").tap();
  h.settle();
  // A "refused" value from the recorder element ends recording with the refusal toast, leaving
  // only the trash control.
  h.ui.change(h.ui.byKey("voice-recorder"), ui::Value("refused"));
  h.settle();
  ASSERT_FALSE(h.ui.toasts().empty());
  EXPECT_EQ(h.ui.toasts().back(), kMicrophoneRefused);
  EXPECT_FALSE(hasKey("voice-recorder"));
  EXPECT_FALSE(hasKey("stop"));
  EXPECT_FALSE(hasKey("send"));
  h.ui.byKey("trash").tap();
  h.settle();
  EXPECT_TRUE(hasKey("composer"));
  EXPECT_TRUE(hasKey("microphone"));

  // A stop whose recording never arrives (the page could not post it) can be thrown away too.
  h.ui.byKey("microphone").tap();
  h.settle();
  h.ui.byKey("stop").tap();
  h.settle();
  EXPECT_FALSE(hasKey("send"));
  h.ui.byKey("trash").tap();
  h.settle();
  EXPECT_TRUE(hasKey("microphone"));
  EXPECT_TRUE(h.requestsTo(createPath(chat)).empty());
}

TEST_F(ComposerTest, AnUnsentTextIsKeptPerChatAcrossLeavingAndComingBack) {
  auto first = h.messaging.seedPublicChat("alice", chatOf({}));
  auto second = h.messaging.seedPublicChat("alice", chatOf({}));
  openChat(first);
  type("half a thought");
  // setRoot switches chats directly; the second chat's field starts empty.
  h.root().setRoot("/chats/chat/" + std::to_string(second));
  waitLoaded(second);
  EXPECT_EQ(field(), "");
  h.root().setRoot("/chats/chat/" + std::to_string(first));
  // Back in the first chat, its half-typed text is restored in the field.
  ASSERT_TRUE(h.waitFor([&] { return h.path() == "/chats/chat/" + std::to_string(first) && hasKey("composer"); }));
  h.settle();
  EXPECT_EQ(field(), "half a thought");
}

}  // namespace
}  // namespace messaging::conversation
