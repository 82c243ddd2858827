// The window on Linux: GTK 3 with a WebKitGTK web view.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <cstdio>
#include <utility>

#include "core/base/settings.hpp"
#include "shell/gtk/live_body_stream.hpp"
#include "shell/gtk/native_dialogs.hpp"
#include "shell/host.hpp"

namespace shell {

namespace {

constexpr int kWidth = 415;
constexpr int kHeight = 900;
constexpr const char* kMessageChannel = "tessary";
constexpr const char* kMessageSignal = "script-message-received::tessary";

// The process's application on the desktop session, made by joinDesktop; its window keeps it running.
GtkApplication* gApplication = nullptr;

bool isOwnOrigin(std::string_view uri) {
  std::string_view origin = base::kPageOrigin;
  if (!uri.starts_with(origin)) return false;
  return uri.size() == origin.size() || uri[origin.size()] == '/';
}

bool isWebAddress(std::string_view uri) { return uri.starts_with("https://") || uri.starts_with("http://"); }

// On the window's thread: hands `response` to the web view.
void finish(WebKitURISchemeRequest* request, PageResponse response) {
  GInputStream* stream = nullptr;
  gint64 length = -1;
  if (response.live) {
    stream = newLiveBodyStream(std::move(response.live));
  } else {
    auto* body = new std::string(std::move(response.body));
    length = static_cast<gint64>(body->size());
    GBytes* bytes = g_bytes_new_with_free_func(body->data(), body->size(),
                                               [](gpointer text) { delete static_cast<std::string*>(text); }, body);
    stream = g_memory_input_stream_new_from_bytes(bytes);
    g_bytes_unref(bytes);
  }
  WebKitURISchemeResponse* answer = webkit_uri_scheme_response_new(stream, length);
  webkit_uri_scheme_response_set_status(answer, static_cast<guint>(response.status), nullptr);
  webkit_uri_scheme_response_set_content_type(answer, response.contentType.c_str());
  webkit_uri_scheme_request_finish_with_response(request, answer);
  g_object_unref(answer);
  g_object_unref(stream);
}

// The answer of one request, which may come from any thread. The request is finished, and let go,
// on the window's thread only: WebKit's objects are not for other threads. A request nobody
// answers is answered 500 rather than left hanging in the page.
class ReplySlot {
 public:
  explicit ReplySlot(WebKitURISchemeRequest* request)
      : request_(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request))), context_(g_main_context_ref_thread_default()) {}
  ~ReplySlot() {
    answer({500, "text/plain", "No answer", nullptr});
    g_main_context_unref(context_);
  }
  ReplySlot(const ReplySlot&) = delete;
  ReplySlot& operator=(const ReplySlot&) = delete;

  void answer(PageResponse response) {
    WebKitURISchemeRequest* request = request_.exchange(nullptr);
    if (!request) return;
    if (g_main_context_is_owner(context_)) {
      finish(request, std::move(response));
      g_object_unref(request);
      return;
    }
    struct Job {
      WebKitURISchemeRequest* request;
      PageResponse response;
    };
    GSource* idle = g_idle_source_new();
    g_source_set_callback(idle, [](gpointer data) -> gboolean {
      auto* job = static_cast<Job*>(data);
      finish(job->request, std::move(job->response));
      return G_SOURCE_REMOVE;
    }, new Job{request, std::move(response)}, [](gpointer data) {
      auto* job = static_cast<Job*>(data);
      g_object_unref(job->request);
      delete job;
    });
    g_source_attach(idle, context_);
    g_source_unref(idle);
  }

 private:
  std::atomic<WebKitURISchemeRequest*> request_;
  GMainContext* context_;
};

PageReply replyTo(WebKitURISchemeRequest* request) {
  auto slot = std::make_shared<ReplySlot>(request);
  return [slot](PageResponse response) { slot->answer(std::move(response)); };
}

// Reads a request's body in pieces on the window's loop, so a large upload never stalls the
// window, then hands the whole request on. A body above the limit is refused unread past it.
class BodyReader {
 public:
  using Serve = std::function<void(PageRequest, PageReply)>;

  static void start(GInputStream* body, PageRequest request, PageReply reply, Serve serve, std::size_t limit) {
    (new BodyReader(body, std::move(request), std::move(reply), std::move(serve), limit))->next();
  }

  ~BodyReader() { g_object_unref(body_); }
  BodyReader(const BodyReader&) = delete;
  BodyReader& operator=(const BodyReader&) = delete;

 private:
  static constexpr gsize kPiece = 64 * 1024;

  BodyReader(GInputStream* body, PageRequest request, PageReply reply, Serve serve, std::size_t limit)
      : body_(body), request_(std::move(request)), reply_(std::move(reply)), serve_(std::move(serve)), limit_(limit) {}

  void next() { g_input_stream_read_bytes_async(body_, kPiece, G_PRIORITY_DEFAULT, nullptr, &BodyReader::onPiece, this); }

  static void onPiece(GObject* source, GAsyncResult* result, gpointer self) {
    std::unique_ptr<BodyReader> reader(static_cast<BodyReader*>(self));
    GError* error = nullptr;
    GBytes* piece = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, &error);
    if (!piece) {
      std::string message = error ? error->message : "unreadable body";
      if (error) g_error_free(error);
      return reader->reply_({400, "text/plain", std::move(message), nullptr});
    }
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(piece, &size));
    if (size == 0) {
      g_bytes_unref(piece);
      return reader->serve_(std::move(reader->request_), std::move(reader->reply_));
    }
    reader->request_.body.append(data, size);
    g_bytes_unref(piece);
    if (reader->request_.body.size() > reader->limit_) return reader->reply_({413, "text/plain", "Too large", nullptr});
    reader.release()->next();
  }

  GInputStream* body_;
  PageRequest request_;
  PageReply reply_;
  Serve serve_;
  std::size_t limit_;
};

class GtkHost final : public Host {
 public:
  explicit GtkHost(const HostConfig& config) : config_(config) {}
  ~GtkHost() override;

  bool open(std::string& error);
  void onPageMessage(std::function<void(std::string)> handler) override { pageMessage_ = std::move(handler); }
  void postScript(std::string script) override;
  void snapshot(std::filesystem::path png, std::function<void(std::string)> done) override;
  int run() override;
  void after(unsigned seconds, std::function<void()> task) override;
  void evaluate(std::string script, std::function<void(std::string)> done) override;
  void quit(int exitCode) override;
  void chooseFiles(app::FileChoice choice, std::function<void(std::vector<app::ChosenFile>)> done) override;
  void saveDownload(app::Download download, std::function<void(bool saved)> done) override;
  void copyText(std::string text) override;

 private:
  // Runs `task` on the window's thread, after what was asked before it.
  static void onWindowThread(std::function<void()> task);
  static void onSchemeRequest(WebKitURISchemeRequest* request, gpointer self);
  static void onScriptMessage(WebKitUserContentManager*, gpointer result, gpointer self);
  static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer);
  static gboolean onKeyPress(GtkWidget*, GdkEventKey* event, gpointer);
  static gboolean onPermissionRequest(WebKitWebView* view, WebKitPermissionRequest* request, gpointer);
  static void onDestroy(GtkWidget*, gpointer self);
  static void onActivate(GApplication*, gpointer self);

  void answer(WebKitURISchemeRequest* request);
  void setIcon();
  void allowServiceCertificate(WebKitWebContext* context) const;

  HostConfig config_;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  std::function<void(std::string)> pageMessage_;
  bool messagesAreValues_ = false;
  int exitCode_ = 0;
};

GtkHost::~GtkHost() {
  if (window_) gtk_widget_destroy(window_);
}

// Development: the local service's own certificate is accepted for its hosts alone, so the page
// shows what it serves (stored pictures, voice messages) as it would a real service's.
void GtkHost::allowServiceCertificate(WebKitWebContext* context) const {
  if (config_.trustedCertificateFile.empty()) return;
  GError* failure = nullptr;
  GTlsCertificate* certificate = g_tls_certificate_new_from_file(config_.trustedCertificateFile.c_str(), &failure);
  if (!certificate) {
    std::fprintf(stderr, "tessary: the certificate in %s is not used by the web view: %s\n",
                 config_.trustedCertificateFile.c_str(), failure ? failure->message : "unreadable");
    if (failure) g_error_free(failure);
    return;
  }
  for (const auto& host : config_.trustedCertificateHosts) {
    webkit_web_context_allow_tls_certificate_for_host(context, certificate, host.c_str());
  }
  g_object_unref(certificate);
}

bool GtkHost::open(std::string& error) {
  auto dataDir = (config_.profileDir / "webview").string();
  auto cacheDir = (config_.profileDir / "webview-cache").string();
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", dataDir.c_str(), "base-cache-directory", cacheDir.c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  if (!context) {
    error = "the web view could not be created";
    return false;
  }
  // Every file of the interface comes from the embedded table in this process: a memory cache in
  // the web process would only hold second copies of them.
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  webkit_web_context_register_uri_scheme(context, base::kPageScheme, &GtkHost::onSchemeRequest, this, nullptr);
  allowServiceCertificate(context);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, base::kPageScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, base::kPageScheme);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // WebKitGTK releases differ in what the message signal carries: a JSC value or a result box.
  GSignalQuery query;
  g_signal_query(g_signal_lookup("script-message-received", WEBKIT_TYPE_USER_CONTENT_MANAGER), &query);
  messagesAreValues_ = query.n_params > 0 && g_type_is_a(query.param_types[0] & ~G_SIGNAL_TYPE_STATIC_SCOPE, JSC_TYPE_VALUE);
  g_signal_connect(content, kMessageSignal, G_CALLBACK(&GtkHost::onScriptMessage), this);
  webkit_user_content_manager_register_script_message_handler(content, kMessageChannel);
  if (!config_.startScript.empty()) {
    WebKitUserScript* script = webkit_user_script_new(config_.startScript.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
  }

  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, nullptr));
  g_object_unref(context);
  g_object_unref(content);
  WebKitSettings* settings = webkit_web_view_get_settings(view_);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  // A phone-sized page of cards and lists draws fast enough on the processor; GL compositing would
  // cost the web process about 50 MiB more (measured under Xvfb) for no visible gain.
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  // The page's camera view for QR codes and its voice recorder; calls take camera and microphone in
  // the core instead.
  webkit_settings_set_enable_media_stream(settings, TRUE);
  // Tests: the web view's own made-up camera and microphone stand in for devices the machine lacks.
  if (config_.mockCaptureDevices) webkit_settings_set_enable_mock_capture_devices(settings, TRUE);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(&GtkHost::onDecidePolicy), this);
  g_signal_connect(view_, "permission-request", G_CALLBACK(&GtkHost::onPermissionRequest), this);

  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  // The application runs for as long as its window: closing it ends run().
  gtk_window_set_application(GTK_WINDOW(window_), gApplication);
  g_signal_connect(gApplication, "activate", G_CALLBACK(&GtkHost::onActivate), this);
  gtk_widget_set_name(window_, "main");
  gtk_window_set_title(GTK_WINDOW(window_), base::kProductName);
  gtk_window_set_role(GTK_WINDOW(window_), "main");
  // Not resizable: GTK then sizes the window to exactly what the web view asks for.
  gtk_widget_set_size_request(GTK_WIDGET(view_), kWidth, kHeight);
  gtk_window_set_resizable(GTK_WINDOW(window_), FALSE);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  g_signal_connect(window_, "key-press-event", G_CALLBACK(&GtkHost::onKeyPress), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(&GtkHost::onDestroy), this);
  setIcon();

  webkit_web_view_load_uri(view_, config_.startUrl.c_str());
  gtk_widget_show_all(window_);
  gtk_window_present(GTK_WINDOW(window_));
  gtk_widget_grab_focus(GTK_WIDGET(view_));
  return true;
}

// Every size, so the window manager and the dock each pick the one that fits (the task switcher a
// large one, the title bar a small one) instead of scaling one picture.
void GtkHost::setIcon() {
  GList* icons = nullptr;
  for (auto png : config_.iconPngs) {
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    const auto* bytes = reinterpret_cast<const guchar*>(png.data());
    if (gdk_pixbuf_loader_write(loader, bytes, png.size(), nullptr) && gdk_pixbuf_loader_close(loader, nullptr)) {
      if (GdkPixbuf* icon = gdk_pixbuf_loader_get_pixbuf(loader)) icons = g_list_append(icons, g_object_ref(icon));
    } else {
      gdk_pixbuf_loader_close(loader, nullptr);
    }
    g_object_unref(loader);
  }
  if (icons) gtk_window_set_icon_list(GTK_WINDOW(window_), icons);
  g_list_free_full(icons, g_object_unref);
}

void GtkHost::onSchemeRequest(WebKitURISchemeRequest* request, gpointer self) {
  static_cast<GtkHost*>(self)->answer(request);
}

void GtkHost::answer(WebKitURISchemeRequest* request) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_ENCODED, nullptr);
  const bool ours = parsed && g_strcmp0(g_uri_get_host(parsed), base::kPageHost) == 0 && config_.serve;
  PageRequest page;
  if (ours) page.path = g_uri_get_path(parsed);
  if (parsed) g_uri_unref(parsed);
  if (!ours) return finish(request, {404, "text/plain", "Not found", nullptr});

  if (const char* method = webkit_uri_scheme_request_get_http_method(request)) page.method = method;
  if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
    if (const char* type = soup_message_headers_get_one(headers, "Content-Type")) page.contentType = type;
  }
  GInputStream* body = webkit_uri_scheme_request_get_http_body(request);
  if (!body) return config_.serve(std::move(page), replyTo(request));
  BodyReader::start(body, std::move(page), replyTo(request), config_.serve, config_.maxRequestBody);
}

void GtkHost::onScriptMessage(WebKitUserContentManager*, gpointer result, gpointer self) {
  auto* host = static_cast<GtkHost*>(self);
  JSCValue* value = host->messagesAreValues_
                        ? static_cast<JSCValue*>(result)
                        : webkit_javascript_result_get_js_value(static_cast<WebKitJavascriptResult*>(result));
  if (!value || !jsc_value_is_string(value) || !host->pageMessage_) return;
  gchar* text = jsc_value_to_string(value);
  host->pageMessage_(text);
  g_free(text);
}

gboolean GtkHost::onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && uri && isOwnOrigin(uri)) return FALSE;
  // The window only ever shows the interface; the service's web pages open in the system browser.
  webkit_policy_decision_ignore(decision);
  if (uri && isWebAddress(uri)) g_app_info_launch_default_for_uri(uri, nullptr, nullptr);
  return TRUE;
}

gboolean GtkHost::onPermissionRequest(WebKitWebView* view, WebKitPermissionRequest* request, gpointer) {
  // Only the interface itself may see the camera (QR scanner, photos) or the microphone (voice
  // messages), one at a time and never the screen; nothing else is ever shown in the window.
  if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
    auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
    const char* uri = webkit_web_view_get_uri(view);
    const bool camera = webkit_user_media_permission_is_for_video_device(media);
    const bool microphone = webkit_user_media_permission_is_for_audio_device(media);
    const bool oneDevice = camera != microphone && !webkit_user_media_permission_is_for_display_device(media);
    if (oneDevice && uri && isOwnOrigin(uri)) {
      webkit_permission_request_allow(request);
      return TRUE;
    }
  }
  webkit_permission_request_deny(request);
  return TRUE;
}

gboolean GtkHost::onKeyPress(GtkWidget*, GdkEventKey* event, gpointer) {
  if (!(event->state & GDK_CONTROL_MASK)) return FALSE;
  switch (event->keyval) {
    case GDK_KEY_plus: case GDK_KEY_equal: case GDK_KEY_minus: case GDK_KEY_0:
    case GDK_KEY_KP_Add: case GDK_KEY_KP_Subtract: case GDK_KEY_KP_0:
      return TRUE;  // page zoom by hotkeys is off
    default:
      return FALSE;
  }
}

void GtkHost::onDestroy(GtkWidget*, gpointer self) {
  auto* host = static_cast<GtkHost*>(self);
  host->window_ = nullptr;
  host->view_ = nullptr;
}

// The program started again (the launcher, a second `tessary`) lands here through the session bus:
// the one window comes to the front with the focus.
void GtkHost::onActivate(GApplication*, gpointer self) {
  auto* host = static_cast<GtkHost*>(self);
  if (host->window_) gtk_window_present(GTK_WINDOW(host->window_));
}

void GtkHost::postScript(std::string script) {
  struct Job {
    GtkHost* host;
    std::string script;
  };
  // Idle sources of one priority run in the order they were added, so frames keep their order.
  g_idle_add_full(G_PRIORITY_DEFAULT, [](gpointer data) -> gboolean {
    auto* job = static_cast<Job*>(data);
    if (job->host->view_)
      webkit_web_view_evaluate_javascript(job->host->view_, job->script.c_str(), static_cast<gssize>(job->script.size()),
                                          nullptr, nullptr, nullptr, nullptr, nullptr);
    return G_SOURCE_REMOVE;
  }, new Job{this, std::move(script)}, [](gpointer data) { delete static_cast<Job*>(data); });
}

void GtkHost::snapshot(std::filesystem::path png, std::function<void(std::string)> done) {
  struct Job {
    std::filesystem::path png;
    std::function<void(std::string)> done;
  };
  if (!view_) return done("the window is closed");
  auto* job = new Job{std::move(png), std::move(done)};
  webkit_web_view_get_snapshot(view_, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Job> job(static_cast<Job*>(data));
        GError* failure = nullptr;
        cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &failure);
        if (!surface) {
          std::string message = failure ? failure->message : "no picture";
          if (failure) g_error_free(failure);
          return job->done("snapshot failed: " + message);
        }
        cairo_status_t status = cairo_surface_write_to_png(surface, job->png.c_str());
        cairo_surface_destroy(surface);
        job->done(status == CAIRO_STATUS_SUCCESS ? "" : std::string("cannot write ") + job->png.string() + ": " +
                                                            cairo_status_to_string(status));
      }, job);
}

int GtkHost::run() {
  g_application_run(G_APPLICATION(gApplication), 0, nullptr);
  return exitCode_;
}

void GtkHost::after(unsigned seconds, std::function<void()> task) {
  using Task = std::function<void()>;
  g_timeout_add_seconds_full(G_PRIORITY_DEFAULT, seconds, [](gpointer data) -> gboolean {
    (*static_cast<Task*>(data))();
    return G_SOURCE_REMOVE;
  }, new Task(std::move(task)), [](gpointer data) { delete static_cast<Task*>(data); });
}

void GtkHost::evaluate(std::string script, std::function<void(std::string)> done) {
  using Done = std::function<void(std::string)>;
  onWindowThread([this, script = std::move(script), done = std::move(done)]() mutable {
    if (!view_) return done({});
    webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          std::unique_ptr<Done> done(static_cast<Done*>(data));
          JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
          std::string text;
          if (value && !jsc_value_is_undefined(value) && !jsc_value_is_null(value)) {
            gchar* chars = jsc_value_to_string(value);
            if (chars) text = chars;
            g_free(chars);
          }
          if (value) g_object_unref(value);
          (*done)(std::move(text));
        }, new Done(std::move(done)));
  });
}

void GtkHost::onWindowThread(std::function<void()> task) {
  using Task = std::function<void()>;
  g_idle_add_full(G_PRIORITY_DEFAULT, [](gpointer data) -> gboolean {
    (*static_cast<Task*>(data))();
    return G_SOURCE_REMOVE;
  }, new Task(std::move(task)), [](gpointer data) { delete static_cast<Task*>(data); });
}

void GtkHost::chooseFiles(app::FileChoice choice, std::function<void(std::vector<app::ChosenFile>)> done) {
  onWindowThread([this, choice = std::move(choice), done = std::move(done)]() mutable {
    if (!window_) return done({});
    showFileChooser(GTK_WINDOW(window_), choice, std::move(done));
  });
}

void GtkHost::saveDownload(app::Download download, std::function<void(bool saved)> done) {
  onWindowThread([this, download = std::move(download), done = std::move(done)]() mutable {
    if (!window_) return done(false);
    showSaveDialog(GTK_WINDOW(window_), std::move(download), std::move(done));
  });
}

void GtkHost::copyText(std::string text) {
  onWindowThread([text = std::move(text)] { copyToClipboard(text); });
}

void GtkHost::quit(int exitCode) {
  exitCode_ = exitCode;
  g_application_quit(G_APPLICATION(gApplication));
}

}  // namespace

Presence joinDesktop(const std::string& applicationId, std::string& error) {
  // The window's class (X11) and app id (Wayland) are the launcher entry's StartupWMClass for every
  // profile, so a dock shows the entry and all windows as one program. GTK's start makes the class
  // from the program name with a capital letter, so the class is set again after it.
  g_set_prgname(base::kApplicationId);
  if (!gtk_init_check(nullptr, nullptr)) {
    error = "cannot open a display (is DISPLAY set?)";
    return Presence::Failed;
  }
  gdk_set_program_class(base::kApplicationId);
  if (!g_application_id_is_valid(applicationId.c_str())) {
    error = "not an application id: " + applicationId;
    return Presence::Failed;
  }
  gApplication = gtk_application_new(applicationId.c_str(), static_cast<GApplicationFlags>(0));
  GError* failure = nullptr;
  if (!g_application_register(G_APPLICATION(gApplication), nullptr, &failure)) {
    error = std::string("cannot join the desktop session: ") + (failure ? failure->message : "refused");
    if (failure) g_error_free(failure);
    return Presence::Failed;
  }
  if (!g_application_get_is_remote(G_APPLICATION(gApplication))) return Presence::First;
  // The running process gets "activate" and raises its window. The call is sent without waiting for
  // an answer, so it is flushed before this process ends.
  g_application_activate(G_APPLICATION(gApplication));
  if (GDBusConnection* bus = g_application_get_dbus_connection(G_APPLICATION(gApplication)))
    g_dbus_connection_flush_sync(bus, nullptr, nullptr);
  return Presence::AlreadyRunning;
}

std::unique_ptr<Host> createHost(const HostConfig& config, std::string& error) {
  if (!gApplication || g_application_get_is_remote(G_APPLICATION(gApplication))) {
    error = "the window opens only in the process that joined the desktop session first";
    return nullptr;
  }
  auto host = std::make_unique<GtkHost>(config);
  if (!host->open(error)) return nullptr;
  return host;
}

}  // namespace shell
