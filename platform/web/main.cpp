// The program's entry point in the page. It runs on a thread of its own
// (the build's PROXY_TO_PTHREAD), so its message loop may block. Its
// resources (the gallery, the title, the icon, the shape, the skin, the tune
// and the pictures) are fetched by the page (page.js), which hands each one
// over as it arrives.
// FindResourceA waits for a resource that has not arrived yet, so the first
// picture can be shown while the others are still on their way.
#include <emscripten.h>
#include <pthread.h>

#include <deque>
#include <set>

#include "platform/win32.h"
#include "platform/web/web.h"

namespace {

struct Arrival {
    WORD type;
    WORD id;
    const void* bytes;
    DWORD size;
};

// Written by the browser thread (the page's deliveries), taken by the
// program's thread (FindResourceA), both under lock.
struct Arrivals {
    pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t changed = PTHREAD_COND_INITIALIZER;
    std::deque<Arrival> waiting;  // delivered, not yet in the resource table
    bool complete = false;        // nothing more will arrive
};
Arrivals arrivals;

// Resources in the table, (type << 16 | id); the program's thread only.
std::set<uint32_t> registered;

// Moves what has arrived into the resource table; with the lock held. Only
// the program's thread adds to the table, so lookups never race an addition.
void register_arrivals() {
    while (!arrivals.waiting.empty()) {
        const Arrival& a = arrivals.waiting.front();
        if (layer_add_resource(MAKEINTRESOURCEA(a.type), MAKEINTRESOURCEA(a.id), a.bytes, a.size))
            registered.insert((uint32_t)a.type << 16 | a.id);
        arrivals.waiting.pop_front();
    }
}

void await_resource(LPCSTR type, LPCSTR name) {
    if (!IS_INTRESOURCE(type) || !IS_INTRESOURCE(name)) return;  // the page delivers numbered ones only
    const uint32_t key = (uint32_t)LOWORD(type) << 16 | LOWORD(name);
    pthread_mutex_lock(&arrivals.lock);
    for (;;) {
        register_arrivals();
        if (registered.count(key) || arrivals.complete) break;
        pthread_cond_wait(&arrivals.changed, &arrivals.lock);
    }
    pthread_mutex_unlock(&arrivals.lock);
}

// When main began (ms on the page's clock), for the page's marks: how long
// the program's threads took to load. Written once, before the program makes
// its window; read by the page once it has shown the first picture.
double main_started = 0;

}  // namespace

extern "C" EMSCRIPTEN_KEEPALIVE double web_main_started() { return main_started; }

extern "C" EMSCRIPTEN_KEEPALIVE void web_resource_arrived(int type, int id, void* bytes, int size) {
    pthread_mutex_lock(&arrivals.lock);
    arrivals.waiting.push_back(Arrival{(WORD)type, (WORD)id, bytes, (DWORD)size});
    pthread_cond_broadcast(&arrivals.changed);
    pthread_mutex_unlock(&arrivals.lock);
}

extern "C" EMSCRIPTEN_KEEPALIVE void web_resources_complete() {
    pthread_mutex_lock(&arrivals.lock);
    arrivals.complete = true;
    pthread_cond_broadcast(&arrivals.changed);
    pthread_mutex_unlock(&arrivals.lock);
}

int main() {
    main_started = emscripten_get_now();
    layer_set_resource_waiter(await_resource);
    char command_line[] = "";
    int code = WinMain(GetModuleHandleA(nullptr), nullptr, command_line, SW_SHOWNORMAL);
    web_program_ended(code);
    return code;
}
