#include "shell/gtk/live_body_stream.hpp"

#include <algorithm>
#include <cstring>
#include <optional>

namespace {

// Brings a waiting read back to the stream's own main context when the producer, on its own
// thread, leaves a part or closes the body. It holds the stream weakly: a producer may still
// wake a stream that has gone.
struct Waker {
  GMainContext* context;
  GWeakRef stream;

  Waker(GMainContext* context, gpointer stream) : context(g_main_context_ref(context)) {
    g_weak_ref_init(&this->stream, stream);
  }
  ~Waker() {
    g_weak_ref_clear(&stream);
    g_main_context_unref(context);
  }
  Waker(const Waker&) = delete;
  Waker& operator=(const Waker&) = delete;
};

struct State {
  std::shared_ptr<shell::LiveBody> body;
  shell::LiveBody::Part part;
  std::size_t offset = 0;
  // The read that found nothing, with where its bytes go.
  GTask* waiting = nullptr;
  void* buffer = nullptr;
  gsize count = 0;
  GSource* cancelSource = nullptr;
};

struct TessaryLiveBodyStream {
  GInputStream parent_instance;
  State* state;
};

struct TessaryLiveBodyStreamClass {
  GInputStreamClass parent_class;
};

G_DEFINE_TYPE(TessaryLiveBodyStream, tessary_live_body_stream, G_TYPE_INPUT_STREAM)

// Bytes of the part in hand or of the newest part; 0 once the body has ended; none while there is
// nothing to read yet.
std::optional<gssize> readNow(State& state, void* buffer, gsize count) {
  while (!state.part || state.offset >= state.part->size()) {
    auto taken = state.body->take();
    if (taken.ended) return 0;
    if (!taken.part) return std::nullopt;
    state.part = std::move(taken.part);
    state.offset = 0;
  }
  const gsize bytes = std::min<gsize>(count, state.part->size() - state.offset);
  std::memcpy(buffer, state.part->data() + state.offset, bytes);
  state.offset += bytes;
  return static_cast<gssize>(bytes);
}

GTask* stopWaiting(State& state) {
  GTask* task = state.waiting;
  state.waiting = nullptr;
  state.buffer = nullptr;
  state.count = 0;
  if (state.cancelSource) {
    g_source_destroy(state.cancelSource);
    g_source_unref(state.cancelSource);
    state.cancelSource = nullptr;
  }
  return task;
}

// On the stream's context: answers the waiting read if there is now something to answer.
void fulfil(TessaryLiveBodyStream* self) {
  State& state = *self->state;
  if (!state.waiting) return;
  if (g_cancellable_is_cancelled(g_task_get_cancellable(state.waiting))) {
    GTask* task = stopWaiting(state);
    g_task_return_error_if_cancelled(task);
    g_object_unref(task);
    return;
  }
  auto read = readNow(state, state.buffer, state.count);
  if (!read) return;
  // The state is settled before the reader hears back: its callback may read again at once.
  GTask* task = stopWaiting(state);
  g_task_return_int(task, *read);
  g_object_unref(task);
}

gboolean onCancelled(GCancellable*, gpointer self) {
  fulfil(static_cast<TessaryLiveBodyStream*>(self));
  return G_SOURCE_REMOVE;
}

void readAsync(GInputStream* stream, void* buffer, gsize count, int priority, GCancellable* cancellable,
               GAsyncReadyCallback callback, gpointer data) {
  auto* self = reinterpret_cast<TessaryLiveBodyStream*>(stream);
  State& state = *self->state;
  GTask* task = g_task_new(stream, cancellable, callback, data);
  g_task_set_priority(task, priority);
  if (g_task_return_error_if_cancelled(task)) {
    g_object_unref(task);
    return;
  }
  if (auto read = readNow(state, buffer, count)) {
    g_task_return_int(task, *read);
    g_object_unref(task);
    return;
  }
  state.waiting = task;
  state.buffer = buffer;
  state.count = count;
  if (cancellable) {
    state.cancelSource = g_cancellable_source_new(cancellable);
    g_source_set_callback(state.cancelSource, G_SOURCE_FUNC(onCancelled), self, nullptr);
    g_source_attach(state.cancelSource, g_task_get_context(task));
  }
}

gssize readFinish(GInputStream*, GAsyncResult* result, GError** error) {
  return g_task_propagate_int(G_TASK(result), error);
}

gboolean closeStream(GInputStream* stream, GCancellable*, GError**) {
  reinterpret_cast<TessaryLiveBodyStream*>(stream)->state->body->abandon();
  return TRUE;
}

void finalize(GObject* object) {
  auto* self = reinterpret_cast<TessaryLiveBodyStream*>(object);
  if (self->state->body) self->state->body->abandon();
  delete self->state;
  G_OBJECT_CLASS(tessary_live_body_stream_parent_class)->finalize(object);
}

void tessary_live_body_stream_class_init(TessaryLiveBodyStreamClass* type) {
  G_OBJECT_CLASS(type)->finalize = finalize;
  GInputStreamClass* input = G_INPUT_STREAM_CLASS(type);
  input->read_async = readAsync;
  input->read_finish = readFinish;
  input->close_fn = closeStream;
}

void tessary_live_body_stream_init(TessaryLiveBodyStream* self) { self->state = new State(); }

}  // namespace

namespace shell {

GInputStream* newLiveBodyStream(std::shared_ptr<LiveBody> body) {
  auto* self = static_cast<TessaryLiveBodyStream*>(g_object_new(tessary_live_body_stream_get_type(), nullptr));
  self->state->body = body;
  GMainContext* context = g_main_context_ref_thread_default();
  auto waker = std::make_shared<Waker>(context, self);
  g_main_context_unref(context);
  body->onArrival([waker] {
    GSource* idle = g_idle_source_new();
    g_source_set_priority(idle, G_PRIORITY_DEFAULT);
    g_source_set_callback(
        idle,
        [](gpointer held) -> gboolean {
          auto& waker = **static_cast<std::shared_ptr<Waker>*>(held);
          if (gpointer stream = g_weak_ref_get(&waker.stream)) {
            fulfil(static_cast<TessaryLiveBodyStream*>(stream));
            g_object_unref(stream);
          }
          return G_SOURCE_REMOVE;
        },
        new std::shared_ptr<Waker>(waker), [](gpointer held) { delete static_cast<std::shared_ptr<Waker>*>(held); });
    g_source_attach(idle, waker->context);
    g_source_unref(idle);
  });
  return G_INPUT_STREAM(self);
}

}  // namespace shell
