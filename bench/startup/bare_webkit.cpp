// The yardstick for the window's start-up: the least a WebKitGTK program can do to show one static
// page from a custom scheme. It prints "drawn" once the page has painted, as tessary does with
// --exit-when-drawn, and exits.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Opens a fixed-size GTK window holding a web view whose data sits in the profile folder given as
// the first argument, and loads one page served from memory through the "bare" scheme. The page
// waits two animation frames and then posts to the bare message handler, so the message arrives
// after a first paint. The handler prints "drawn" and ends the GTK loop, after which main returns
// 0.
const char* const kPage =
    "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>bare</title></head>"
    "<body style=\"margin:0;display:flex;flex-direction:column;align-items:center;justify-content:center;height:100vh\">"
    "<svg width=\"96\" height=\"96\" viewBox=\"0 0 96 96\"><rect width=\"96\" height=\"96\" rx=\"22\" fill=\"#3b6cf6\"/></svg>"
    "<p> Loading... </p>"
    "<script>requestAnimationFrame(()=>requestAnimationFrame(()=>"
    "window.webkit.messageHandlers.bare.postMessage('drawn')));</script></body></html>";

void onRequest(WebKitURISchemeRequest* request, gpointer) {
  GInputStream* stream = g_memory_input_stream_new_from_data(kPage, static_cast<gssize>(std::strlen(kPage)), nullptr);
  // kPage is static, so the stream wraps it with no destroy function, and the length passed
  // matches the stream's.
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(std::strlen(kPage)), "text/html");
  g_object_unref(stream);
}

void onMessage(WebKitUserContentManager*, gpointer, gpointer) {
  std::puts("drawn");
  // Flushed at once because standard output is a pipe the bench is reading, not a terminal.
  std::fflush(stdout);
  gtk_main_quit();
}

}  // namespace

int main(int argc, char** argv) {
  if (!gtk_init_check(&argc, &argv)) {
    std::fputs("bare_webkit: cannot open a display\n", stderr);
    return 1;
  }
  // Without an argument all runs share one fixed profile folder.
  std::string profile = argc > 1 ? argv[1] : "/tmp/bare-webkit-profile";
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", profile.c_str(), "base-cache-directory", (profile + "/cache").c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  webkit_web_context_register_uri_scheme(context, "bare", onRequest, nullptr, nullptr);
  // Registering the scheme as secure lets the page be treated like an https page.
  webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context), "bare");
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  g_signal_connect(content, "script-message-received::bare", G_CALLBACK(onMessage), nullptr);
  // Registering the handler named "bare" is what makes window.webkit.messageHandlers.bare exist in
  // the page.
  webkit_user_content_manager_register_script_message_handler(content, "bare");
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, nullptr));
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_widget_set_size_request(GTK_WIDGET(view), 415, 900);
  gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  webkit_web_view_load_uri(view, "bare://bare.localhost/");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
