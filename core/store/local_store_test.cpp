/*
 * Tests LocalStore against a real database file in a temporary folder. Each behaviour is checked
 * twice: through the store's own getters, and through raw() and rawKeys(), which read the table
 * over a separate Database connection. The kAccessors table drives the per-record tests through
 * member pointers, so all six record kinds pass the same checks. Errors the store reports reach
 * errors_ through its callback. Work the store posts to io_ runs only when a test calls
 * runPosted(), so a test can look at the table both before and after that deferred work.
 */
#include "core/store/local_store.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include <boost/json.hpp>

#include "core/store/store_test_folder.hpp"

namespace store {
namespace {

namespace json = boost::json;
using testing::ElementsAre;
using testing::IsEmpty;
using testing_support::TempFolder;

// Default key text for open(). It is 64 characters long; RefusesAKeyTextOfAnUnusableLength shows
// that 63 or 65 characters are refused.
const std::string kKey = "9c1f4e7a2b8d03f6a5e1c7b9d2f4a6c8e0b3d5f7a9c1e3b5d7f9a1c3e5b7d9f1";
// Same length as kKey but differs in its first character, so a store opened with it cannot decrypt
// records written under kKey.
const std::string kOtherKey = "0c1f4e7a2b8d03f6a5e1c7b9d2f4a6c8e0b3d5f7a9c1e3b5d7f9a1c3e5b7d9f1";

// Ties a table record name to its getter and setter. encrypted tells a test whether the stored
// text should be cipher text or plain JSON.
struct Accessor {
  const char* record;
  bool encrypted;
  LocalStore::Value (LocalStore::*get)(std::string_view);
  void (LocalStore::*set)(std::string_view, json::value);
};

// Kept in declaration order, not in the sorted order keys() returns. Four records are encrypted
// and two are stored as plain JSON.
const Accessor kAccessors[] = {
    {"localUserData", true, &LocalStore::getLocalUserData, &LocalStore::setLocalUserData},
    {"localSettingsData", true, &LocalStore::getLocalSettingsData, &LocalStore::setLocalSettingsData},
    {"localContactList", true, &LocalStore::getLocalContactList, &LocalStore::setLocalContactList},
    {"LocalAppCache", true, &LocalStore::getLocalAppCache, &LocalStore::setLocalAppCache},
    {"localFilesAttachments", false, &LocalStore::getLocalFilesAttachments, &LocalStore::setLocalFilesAttachments},
    {"localAttachmentsFilesChunk", false, &LocalStore::getLocalAttachmentsFilesChunk,
     &LocalStore::setLocalAttachmentsFilesChunk},
};

class LocalStoreTest : public testing::Test {
 protected:
  // Each call builds a new LocalStore on the same folder, so calling it again once the previous
  // store is gone is how tests reopen. The callback appends every reported error to errors_.
  std::unique_ptr<LocalStore> open(const std::string& key = kKey) {
    return std::make_unique<LocalStore>(io_.get_executor(), folder_.path(), key, random_,
                                        [this](std::string message) { errors_.push_back(std::move(message)); });
  }

  // The table as another connection sees it.
  std::optional<std::string> raw(std::string_view record) { return Database(folder_.path(), nullptr).get(record); }
  // Names of the records in the table right now, seen through a fresh connection rather than
  // through the store's cache.
  std::vector<std::string> rawKeys() { return Database(folder_.path(), nullptr).keys(); }

  // Runs what the store posted; answers how many handlers ran.
  std::size_t runPosted() {
    // run() leaves the context stopped once it runs out of work, and a stopped context runs
    // nothing until restart(). Without this, a second runPosted() in one test would answer 0.
    io_.restart();
    return io_.run();
  }

  void fillEveryRecord(LocalStore& store) {
    // Writes each record's own name under "key", so a later read shows that the value came back
    // from the right record.
    for (const Accessor& accessor : kAccessors) (store.*accessor.set)("key", json::string(accessor.record));
  }

  TempFolder folder_;
  asio::io_context io_;
  base::SeededRandom random_{42};
  std::vector<std::string> errors_;
};

TEST_F(LocalStoreTest, EachAccessorKeepsItsRecordInItsView) {
  auto store = open();
  const json::value value = {{"id", 7}, {"name", "Zoë"}};
  for (const Accessor& accessor : kAccessors) {
    SCOPED_TRACE(accessor.record);
    (store.get()->*accessor.set)("item", value);
    EXPECT_EQ((store.get()->*accessor.get)("item"), value);
    std::optional<std::string> stored = raw(accessor.record);
    ASSERT_TRUE(stored);
    const json::value expectedRecord = {{"item", value}};
    if (accessor.encrypted) {
      // Encrypted records hold 32 hex characters followed by base64 text. Decrypting with a fresh
      // Cipher built from kKey gives the whole record: an object mapping each key to its value.
      EXPECT_THAT(*stored, testing::MatchesRegex("[0-9a-f]{32}[A-Za-z0-9+/]+=*"));
      EXPECT_EQ(json::parse(Cipher(kKey).decryptText(*stored)), expectedRecord);
    } else {
      // A plain record is the serialized record object itself.
      EXPECT_EQ(*stored, json::serialize(expectedRecord));
    }
  }
  // Sorted by byte value, so "LocalAppCache", with its capital L, comes before every lower-case
  // name.
  std::vector<std::string> expectedKeys = {"LocalAppCache",         "localAttachmentsFilesChunk", "localContactList",
                                           "localFilesAttachments", "localSettingsData",          "localUserData"};
  // Both views list all six table records, encrypted and plain alike.
  EXPECT_EQ(store->encryptedStore().keys(), expectedKeys);
  EXPECT_EQ(store->plainStore().keys(), expectedKeys);
}

TEST_F(LocalStoreTest, GettersAnswerNothingForMissingValues) {
  auto store = open();
  // Null, false, numeric zero of every kind and the empty string read back as missing. The text
  // "false", an empty array and an empty object count as present.
  const std::pair<json::value, bool> cases[] = {
      {nullptr, false}, {false, false},  {0, false},       {0u, false},          {0.0, false},
      {"", false},      {true, true},    {1, true},        {-1, true},           {0.5, true},
      {"x", true},      {"false", true}, {json::array(), true}, {json::object(), true},
  };
  for (const Accessor& accessor : kAccessors) {
    SCOPED_TRACE(accessor.record);
    EXPECT_EQ((store.get()->*accessor.get)("never written"), std::nullopt);
    for (const auto& [value, present] : cases) {
      SCOPED_TRACE(json::serialize(value));
      (store.get()->*accessor.set)("key", value);
      // Every case is written over the previous one under the same key, so a missing answer also
      // hides whatever was stored there before.
      EXPECT_EQ((store.get()->*accessor.get)("key"), present ? std::optional(value) : std::nullopt);
    }
    // A key that was never written stays missing after the record has been filled.
    EXPECT_EQ((store.get()->*accessor.get)("never written"), std::nullopt);
  }
}

TEST_F(LocalStoreTest, WritesReplaceOneKeyAndRemovesWriteOnlyWhatChanged) {
  auto store = open();
  store->setLocalUserData("refresh_token", "r1");
  store->setLocalUserData("access_token", "a1");
  store->setLocalUserData("access_token", "a2");
  EXPECT_EQ(store->getLocalUserData("refresh_token"), json::value("r1"));
  EXPECT_EQ(store->getLocalUserData("access_token"), json::value("a2"));

  // Each encryption yields a different text (see TwoWritesOfTheSameValueStoreDifferentTexts), so
  // an unchanged stored text proves the record was not rewritten.
  std::optional<std::string> before = raw("localUserData");
  store->removeLocalUserData("not there");
  EXPECT_EQ(raw("localUserData"), before) << "a remove of an absent key must not rewrite the record";
  store->removeLocalUserData("access_token");
  EXPECT_EQ(store->getLocalUserData("access_token"), std::nullopt);
  EXPECT_EQ(store->getLocalUserData("refresh_token"), json::value("r1"));

  store->setLocalContactList("tessary", json::array{1});
  store->setLocalContactList("other", json::array{2});
  // Removes one key only; the record and its other key stay.
  store->removeLocalContactListItem("tessary");
  EXPECT_EQ(store->getLocalContactList("tessary"), std::nullopt);
  EXPECT_EQ(store->getLocalContactList("other"), json::value(json::array{2}));

  store->setLocalSettingsData("theme", "dark");
  // These two calls remove whole records, not keys, which is why only localUserData is left in the
  // table.
  store->removeLocalContactList();
  store->removeLocalSettingsData();
  EXPECT_THAT(rawKeys(), ElementsAre("localUserData"));
  EXPECT_EQ(store->getLocalSettingsData("theme"), std::nullopt);
}

TEST_F(LocalStoreTest, TwoWritesOfTheSameValueStoreDifferentTexts) {
  auto store = open();
  store->setLocalUserData("access_token", "same");
  std::string first = *raw("localUserData");
  store->setLocalUserData("access_token", "same");
  std::string second = *raw("localUserData");
  EXPECT_NE(first, second);
  Cipher cipher(kKey);
  EXPECT_EQ(cipher.decryptText(first), cipher.decryptText(second));
  // Forces the next read to decrypt the latest text from the table instead of answering from
  // memory.
  store->dropCache();
  EXPECT_EQ(store->getLocalUserData("access_token"), json::value("same"));
}

TEST_F(LocalStoreTest, RecordsSurviveReopening) {
  // The temporary store is destroyed at the end of this statement, before the second open() runs.
  fillEveryRecord(*open());
  auto store = open();
  for (const Accessor& accessor : kAccessors) {
    EXPECT_EQ((store.get()->*accessor.get)("key"), json::value(accessor.record)) << accessor.record;
  }
  // A clean reopen reports nothing.
  EXPECT_THAT(errors_, IsEmpty());
}

TEST_F(LocalStoreTest, AReplacedKeyFailsTheReadAndClearsEveryRecord) {
  fillEveryRecord(*open());
  auto store = open(kOtherKey);

  // Each failed call adds one reported error, which is why two are expected below.
  EXPECT_THROW(store->getLocalUserData("key"), DecryptError);
  // A write to an encrypted record fails with DecryptError too, not only a read.
  EXPECT_THROW(store->setLocalSettingsData("theme", "dark"), DecryptError);
  ASSERT_EQ(errors_.size(), 2u);
  EXPECT_THAT(errors_[0], testing::StartsWith("Error decrypting value: "));
  EXPECT_EQ(rawKeys().size(), 6u) << "the clearing must not run inside the failing read";

  // The single handler also removes the two plain records, leaving the table empty.
  EXPECT_EQ(runPosted(), 1u) << "one clearing, however many reads failed";
  EXPECT_THAT(rawKeys(), IsEmpty());
  for (const Accessor& accessor : kAccessors) {
    EXPECT_EQ((store.get()->*accessor.get)("key"), std::nullopt) << accessor.record;
  }
  // After the clearing, the store accepts new writes under the key it was opened with.
  store->setLocalUserData("access_token", "fresh");
  EXPECT_EQ(store->getLocalUserData("access_token"), json::value("fresh"));
}

TEST_F(LocalStoreTest, ADecryptedTextThatIsNotJsonFailsWithoutClearing) {
  base::SeededRandom random(5);
  // Stores text that decrypts correctly under kKey but holds cut-off JSON.
  Database(folder_.path(), nullptr).set("localUserData", Cipher(kKey).encryptText("{\"access_token\":", random));
  auto store = open();
  store->setLocalAppCache("tags", json::array{"x"});

  // Only boost::system::system_error, which json::parse throws on malformed text, counts as the
  // expected outcome; success or DecryptError fails the test.
  try {
    store->getLocalUserData("access_token");
    ADD_FAILURE() << "read succeeded";
  } catch (const DecryptError&) {
    ADD_FAILURE() << "reported as a decryption failure";
  } catch (const boost::system::system_error&) {
  }
  // A parse failure posts no clearing and reports no error, so both records stay in the table.
  EXPECT_EQ(runPosted(), 0u);
  EXPECT_THAT(errors_, IsEmpty());
  EXPECT_THAT(rawKeys(), ElementsAre("LocalAppCache", "localUserData"));
}

TEST_F(LocalStoreTest, RemoveAllLocalDataRemovesThePlainRecordsToo) {
  auto store = open();
  fillEveryRecord(*store);
  // Clears the two plain records as well as the four encrypted ones.
  store->removeAllLocalData();
  EXPECT_THAT(rawKeys(), IsEmpty());
  for (const Accessor& accessor : kAccessors) {
    EXPECT_EQ((store.get()->*accessor.get)("key"), std::nullopt) << accessor.record;
  }
}

TEST_F(LocalStoreTest, EncryptedRecordsAreListedInTheirOrderWithoutTouchingTheTable) {
  auto store = open();
  store->setLocalAppCache("tags", json::array{"news"});
  // A plain record, which encryptedRecords leaves out.
  store->setLocalFilesAttachments("attachmentsLocal", "[]");
  store->setLocalUserData("username", "zoe");
  store->setLocalAttachmentsFilesChunk("attachmentsChunkLocal", "{}");
  // Empties the cache so the listing has to read and decrypt from the table.
  store->dropCache();

  auto records = store->encryptedRecords();

  // Only encrypted records that exist are listed, in kAccessors order rather than write order;
  // settings and contacts were never written.
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].first, "localUserData");
  EXPECT_EQ(records[0].second, (json::object{{"username", "zoe"}}));
  EXPECT_EQ(records[1].first, "LocalAppCache");
  EXPECT_EQ(records[1].second, (json::object{{"tags", json::array{"news"}}}));
  // Listing neither removed nor rewrote any record, and plain reads still work afterwards.
  EXPECT_EQ(rawKeys().size(), 4u);
  EXPECT_EQ(store->getLocalFilesAttachments("attachmentsLocal"), json::value("[]"));
}

TEST_F(LocalStoreTest, ReadsComeFromTheCacheUntilItIsDropped) {
  auto store = open();
  store->setLocalUserData("access_token", "cached");
  // Replaces the stored text behind the store's back, through a second connection, with text the
  // store cannot decrypt.
  Database(folder_.path(), nullptr).set("localUserData", "00000000000000000000000000000000AAAAAAAAAAAAAAAAAAAAAA==");

  // Still answered from the cache, so the table is not read here.
  EXPECT_EQ(store->getLocalUserData("access_token"), json::value("cached"));
  store->dropCache();
  EXPECT_THROW(store->getLocalUserData("access_token"), DecryptError);
}

TEST_F(LocalStoreTest, AClearingPostedForAClosedStoreDoesNothing) {
  fillEveryRecord(*open());
  auto store = open(kOtherKey);
  EXPECT_THROW(store->getLocalContactList("key"), DecryptError);
  // Destroys the store while its clearing is still posted. Running the handler afterwards must
  // leave all six records in place.
  store.reset();
  runPosted();
  EXPECT_EQ(rawKeys().size(), 6u);
}

TEST_F(LocalStoreTest, ReportsADamagedFileAndStartsEmpty) {
  // 4096 bytes that are not a database, written under the file name the store opens.
  std::ofstream(folder_.path() / "store.sqlite3") << std::string(4096, '?');
  auto store = open();
  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_THAT(errors_[0], testing::HasSubstr("damaged"));
  EXPECT_EQ(store->getLocalUserData("access_token"), std::nullopt);
  // The damaged content is gone: the table seen through a fresh connection is empty.
  EXPECT_THAT(rawKeys(), IsEmpty());
}

TEST_F(LocalStoreTest, SettingFallsBackForMissingOrNonTextValues) {
  auto store = open();
  // Falls back for a record that was never written.
  EXPECT_EQ(store->setting("theme", "light"), "light");
  store->setLocalSettingsData("theme", "dark");
  store->setLocalSettingsData("language", "");
  store->setLocalSettingsData("odd", 3);
  EXPECT_EQ(store->setting("theme", "light"), "dark");
  // An empty text falls back just like a missing one, and so does a non-text value such as 3.
  EXPECT_EQ(store->setting("language", "auto"), "auto");
  EXPECT_EQ(store->setting("odd", "fallback"), "fallback");
}

TEST_F(LocalStoreTest, RefusesAKeyTextOfAnUnusableLength) {
  // Empty, 63 and 65 characters: none of them is the 64 that kKey has.
  for (const std::string& key : {std::string(), kKey.substr(0, 63), kKey + "0"}) {
    EXPECT_THROW(open(key), std::invalid_argument) << key.size();
  }
  // A refused key leaves no record behind in the table.
  EXPECT_THAT(rawKeys(), IsEmpty());
}

}  // namespace
}  // namespace store
