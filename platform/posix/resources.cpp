// The program's resources: a table of entries (type, integer id or name,
// bytes), filled through layer_add_resource from the pack the program's
// file carries (resource_pack.h) or by a test. FindResourceA, SizeofResource,
// LoadResource, LockResource and FreeResource work on that table the way
// the program uses them: a loaded resource is the address of its bytes, and
// there is nothing to free.
#include <fcntl.h>
#include <string.h>
#include <strings.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/layer/kernel.h"
#include "platform/posix/resource_pack.h"

namespace {

constexpr int MAX_RESOURCES = 128;
constexpr size_t MAX_NAME = 64;

// A resource type or name: an integer id, or a string compared without case.
struct ResourceKey {
    WORD id;                // when name is empty
    char name[MAX_NAME];
};

struct ResourceEntry {
    ResourceKey type;
    ResourceKey name;
    const void* bytes;
    DWORD size;
};

struct ResourceTable {
    ResourceEntry entries[MAX_RESOURCES];
    int count;
};

// Function-local, so entries may be added from static initialisers.
ResourceTable& table() {
    static ResourceTable resources;
    return resources;
}

// The program's own module: GetModuleHandleA(NULL) returns its address.
char program_module;

// "#123" names the integer id 123, as on the platform.
bool make_key(LPCSTR text, ResourceKey* key) {
    memset(key, 0, sizeof *key);
    if (IS_INTRESOURCE(text)) {
        key->id = LOWORD(text);
        return true;
    }
    if (text[0] == '#') {
        unsigned long id = 0;
        const char* p = text + 1;
        if (*p == 0) return false;
        for (; *p; ++p) {
            if (*p < '0' || *p > '9' || id > 0xFFFF) return false;
            id = id * 10 + unsigned(*p - '0');
        }
        if (id > 0xFFFF) return false;
        key->id = WORD(id);
        return true;
    }
    const size_t length = strlen(text);
    if (length == 0 || length >= MAX_NAME) return false;
    memcpy(key->name, text, length + 1);
    return true;
}

bool same_key(const ResourceKey& a, const ResourceKey& b) {
    if (a.name[0] == 0 || b.name[0] == 0) return a.name[0] == 0 && b.name[0] == 0 && a.id == b.id;
    return strcasecmp(a.name, b.name) == 0;
}

ResourceEntry* entry_of(HRSRC handle) {
    ResourceTable& t = table();
    ResourceEntry* entry = reinterpret_cast<ResourceEntry*>(handle);
    if (entry < t.entries || entry >= t.entries + t.count) return nullptr;
    return entry;
}

bool is_program(HMODULE module) {
    return module == nullptr || module == reinterpret_cast<HMODULE>(&program_module);
}

}  // namespace

BOOL layer_add_resource(LPCSTR type, LPCSTR name, const void* bytes, DWORD size) {
    ResourceTable& t = table();
    if (t.count >= MAX_RESOURCES || type == nullptr || name == nullptr || (bytes == nullptr && size != 0))
        return FALSE;
    ResourceEntry& entry = t.entries[t.count];
    if (!make_key(type, &entry.type) || !make_key(name, &entry.name)) return FALSE;
    entry.bytes = bytes;
    entry.size = size;
    ++t.count;
    return TRUE;
}

// Every entry is checked before the first is added, so that a damaged pack
// adds nothing.
BOOL layer_add_pack_resources(const void* file, unsigned long long size) {
    const uint8_t* bytes = static_cast<const uint8_t*>(file);
    PackFooter footer;
    if (bytes == nullptr || !pack_footer(bytes, size, &footer)) return FALSE;
    if (footer.count > uint32_t(MAX_RESOURCES - table().count)) return FALSE;
    PackEntry entry;
    for (uint32_t k = 0; k < footer.count; k++) {
        if (!pack_entry(bytes, footer, k, &entry)) return FALSE;
    }
    for (uint32_t k = 0; k < footer.count; k++) {
        pack_entry(bytes, footer, k, &entry);
        layer_add_resource(MAKEINTRESOURCEA(entry.type), MAKEINTRESOURCEA(entry.id), bytes + entry.offset, entry.size);
    }
    return TRUE;
}

// The mapping stays for the run: the resources are its bytes.
BOOL layer_add_program_resources(void) {
    const int fd = open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return FALSE;
    struct stat status;
    void* file = MAP_FAILED;
    if (fstat(fd, &status) == 0 && status.st_size > 0) {
        file = mmap(nullptr, size_t(status.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    }
    close(fd);
    if (file == MAP_FAILED) return FALSE;
    if (layer_add_pack_resources(file, (unsigned long long)status.st_size)) return TRUE;
    munmap(file, size_t(status.st_size));
    return FALSE;
}

// Set by a host that brings resources in while the program runs; null otherwise.
static void (*resource_waiter)(LPCSTR type, LPCSTR name) = nullptr;

void layer_set_resource_waiter(void (*wait)(LPCSTR type, LPCSTR name)) { resource_waiter = wait; }

// Only the program itself has a handle; other module names are not found.
HMODULE WINAPI GetModuleHandleA(LPCSTR lpModuleName) {
    if (lpModuleName != nullptr) return nullptr;
    return reinterpret_cast<HMODULE>(&program_module);
}

// The latest entry with that type and name wins, so a test can shadow one.
HRSRC WINAPI FindResourceA(HMODULE hModule, LPCSTR lpName, LPCSTR lpType) {
    if (!is_program(hModule) || lpName == nullptr || lpType == nullptr) return nullptr;
    if (resource_waiter) resource_waiter(lpType, lpName);
    ResourceKey name, type;
    if (!make_key(lpName, &name) || !make_key(lpType, &type)) return nullptr;
    ResourceTable& t = table();
    for (int i = t.count; i-- > 0;)
        if (same_key(t.entries[i].type, type) && same_key(t.entries[i].name, name))
            return reinterpret_cast<HRSRC>(&t.entries[i]);
    return nullptr;
}

DWORD WINAPI SizeofResource(HMODULE hModule, HRSRC hResInfo) {
    const ResourceEntry* entry = is_program(hModule) ? entry_of(hResInfo) : nullptr;
    return entry ? entry->size : 0;
}

// The handle of a loaded resource is the address of its bytes.
HGLOBAL WINAPI LoadResource(HMODULE hModule, HRSRC hResInfo) {
    const ResourceEntry* entry = is_program(hModule) ? entry_of(hResInfo) : nullptr;
    return entry ? const_cast<void*>(entry->bytes) : nullptr;
}

LPVOID WINAPI LockResource(HGLOBAL hResData) { return hResData; }

// Linked resources are never released; as on the platform, this does nothing.
BOOL WINAPI FreeResource(HGLOBAL /*hResData*/) { return FALSE; }
