/*
 * Shows GTK native dialogs for opening and saving files, and sets the clipboard text. Each show
 * function packs its completion callback, plus the download when saving, into a heap job that is
 * passed as the response signal's data. The response handler takes ownership of that job and reads
 * the chosen names only on accept. It then releases the dialog and calls done once, with the files
 * or with the save result.
 */
#include "shell/gtk/native_dialogs.hpp"

#include <filesystem>
#include <fstream>
#include <memory>
#include <system_error>

#include "shell/gtk/chosen_file.hpp"

namespace shell {

namespace {

struct ChooserJob {
  std::function<void(std::vector<app::ChosenFile>)> done;
};

struct SaveJob {
  app::Download download;
  std::function<void(bool)> done;
};

std::vector<app::ChosenFile> chosenFiles(GtkFileChooser* chooser) {
  std::vector<app::ChosenFile> out;
  // The list and each name in it are newly allocated, so each name is freed inside the loop and
  // the list after it.
  GSList* names = gtk_file_chooser_get_filenames(chooser);
  for (GSList* each = names; each; each = each->next) {
    auto* name = static_cast<gchar*>(each->data);
    // A file that cannot be read is left out rather than handed over empty.
    if (auto file = chosenFileOf(name)) out.push_back(std::move(*file));
    g_free(name);
  }
  g_slist_free(names);
  return out;
}

bool writeDownload(const app::Download& download, const std::filesystem::path& target) {
  std::error_code error;
  // A download backed by a file is copied, replacing any file already at the target; otherwise its
  // in-memory bytes are written, truncating what was there.
  if (!download.path.empty()) {
    std::filesystem::copy_file(download.path, target, std::filesystem::copy_options::overwrite_existing, error);
    return !error;
  }
  std::ofstream out(target, std::ios::binary | std::ios::trunc);
  out.write(download.bytes.data(), static_cast<std::streamsize>(download.bytes.size()));
  out.close();
  // The stream's state after close reports a failed open or write.
  return static_cast<bool>(out);
}

void onChooserResponse(GtkNativeDialog* dialog, gint response, gpointer data) {
  // The show function gave up the job; from here this handler owns and frees it.
  std::unique_ptr<ChooserJob> job(static_cast<ChooserJob*>(data));
  std::vector<app::ChosenFile> chosen;
  // Any response other than accept, such as cancel, leaves the list empty.
  if (response == GTK_RESPONSE_ACCEPT) chosen = chosenFiles(GTK_FILE_CHOOSER(dialog));
  g_object_unref(dialog);
  job->done(std::move(chosen));
}

void onSaveResponse(GtkNativeDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<SaveJob> job(static_cast<SaveJob*>(data));
  bool saved = false;
  if (response == GTK_RESPONSE_ACCEPT) {
    gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
    // A null filename counts as not saved.
    if (name) saved = writeDownload(job->download, name);
    g_free(name);
  }
  g_object_unref(dialog);
  job->done(saved);
}

}  // namespace

void showFileChooser(GtkWindow* parent, const app::FileChoice& choice,
                     std::function<void(std::vector<app::ChosenFile>)> done) {
  GtkFileChooserNative* dialog =
      gtk_file_chooser_native_new(nullptr, parent, GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(dialog), choice.multiple);
  // The one MIME type serves as both the filter's shown name and its only rule.
  if (!choice.mimeFilter.empty()) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, choice.mimeFilter.c_str());
    gtk_file_filter_add_mime_type(filter, choice.mimeFilter.c_str());
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(dialog), filter);
  }
  auto* job = new ChooserJob{std::move(done)};
  g_signal_connect(dialog, "response", G_CALLBACK(onChooserResponse), job);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

void showSaveDialog(GtkWindow* parent, app::Download download, std::function<void(bool saved)> done) {
  GtkFileChooserNative* dialog =
      gtk_file_chooser_native_new(nullptr, parent, GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  // The dialog asks before choosing an existing file, which writeDownload then overwrites.
  gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(dialog), TRUE);
  // Only the last part of the suggestion: a name from a link cannot point the dialog elsewhere.
  auto name = std::filesystem::path(download.suggestedName).filename().string();
  if (!name.empty()) gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(dialog), name.c_str());
  auto* job = new SaveJob{std::move(download), std::move(done)};
  g_signal_connect(dialog, "response", G_CALLBACK(onSaveResponse), job);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

void copyToClipboard(const std::string& text) {
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  gtk_clipboard_set_text(clipboard, text.c_str(), static_cast<gint>(text.size()));
}

}  // namespace shell
