// The song context from its start state: the state kept at open, and what
// goes back to it: measuring (context_measure, context_play_passes) and
// seeking (context_seek_ms). Left out of the size build (ORNA_SMALL), with
// the rest of the song interface.
#include <string.h>

#include "player/context.h"
#include "player/render.h"

namespace {

constexpr std::memory_order relaxed = std::memory_order_relaxed;

// Every sample of every instrument, in instrument order; each is passed to
// visit(sample).
template <typename Visit>
void for_each_sample(Song& song, Visit visit) {
    for (uint32_t i = 0; i < song.instrument_count; ++i)
        for (Sample* sample : song.instrument_table[i].samples)
            if (sample) visit(*sample);
}

// Room for the song's state in a heap (the song's own, or a scratch one).
bool song_state_room(Song& song, SongState& state, void* heap) {
    uint32_t samples = 1;  // the empty sample
    for_each_sample(song, [&](Sample&) { ++samples; });
    const uint32_t channels = uint32_t(song.channel_count);
    state.channels = static_cast<Channel*>(heap_alloc(heap, channels * sizeof(Channel)));
    state.voices = static_cast<Voice*>(heap_alloc(heap, 2 * channels * sizeof(Voice)));
    state.finetunes = static_cast<int8_t*>(heap_alloc(heap, samples));
    return state.channels && state.voices && state.finetunes;
}

// Copies the song's playing state into `state` (keep), or back from it
// into the song: the SongPlay by assignment, then each part on the heap.
// The channels' and voices' pointers (to voices, samples) point into the
// song's heap and Song record, which stay where they are: the copies hold.
void song_state_copy(Song& song, SongState& state, bool keep) {
    const auto copy = [keep](auto& in_song, auto& kept) {
        if (keep)
            kept = in_song;
        else
            in_song = kept;
    };
    copy(static_cast<SongPlay&>(song), state.play);
    const auto copy_records = [keep](auto* in_song, auto* kept, size_t count) {
        if (keep)
            memcpy(kept, in_song, count * sizeof *kept);
        else
            memcpy(in_song, kept, count * sizeof *kept);
    };
    copy_records(song.channel_table, state.channels, size_t(song.channel_count));
    copy_records(song.voice_table, state.voices, 2 * size_t(song.channel_count));
    int8_t* finetune = state.finetunes;
    for_each_sample(song, [&](Sample& sample) { copy(sample.finetune, *finetune++); });
    copy(song.empty_sample.finetune, *finetune);
}

void song_state_keep(Song& song, SongState& state) { song_state_copy(song, state, true); }
void song_state_put(Song& song, SongState& state) { song_state_copy(song, state, false); }

// The one way a song is measured: up to count passes from the song's start
// state, one after the other, stopping after a capped one, each handed to
// each(pass, k) as it is measured; the rows played are recorded on a scratch
// heap released afterwards, and the state that plays is put back, so what
// plays and the song's heap are as they were. Returns the number measured;
// 0 when there was no memory for the scratch heap.
template <typename Each>
uint32_t measure_from_start(SongContext& context, uint32_t count, Each each) {
    Song& song = context.song;
    void* const scratch = song_heap_create();
    if (scratch == nullptr) return 0;
    SongState playing{};
    if (!song_state_room(song, playing, scratch)) {
        song_heap_destroy(scratch);
        return 0;
    }
    song_state_keep(song, playing);
    song_state_put(song, context.start);
    void* const heap = song.heap;
    const uint32_t heap_bytes = song.heap_bytes;
    song.heap = scratch;
    uint32_t measured = 0;
    while (measured < count) {
        const SongPass pass = measure_pass(song);
        each(pass, measured++);
        if (pass.end == PASS_CAPPED) break;
    }
    song.heap = heap;
    song.heap_bytes = heap_bytes;
    song_state_put(song, playing);
    song_heap_destroy(scratch);
    return measured;
}

// The song from frame `target` on: the render goes back to the start
// state when the target lies behind it. Exact: the skipped frames are mixed
// as a render mixes them (into the mix buffer, then dropped), in pieces
// that end where the skip ends; the mixer gives the same frames however a
// run is cut into pieces. Costs what rendering the skipped frames costs,
// less the conversion.
void seek_frame(SongContext& context, uint64_t target) {
    Song& song = context.song;
    // After a jump the song is not where its frames from the start would
    // have put it: the seek goes back to the start state whatever the target.
    const bool jumped = context.jumped.exchange(0, relaxed) != 0;
    // Inside the block being handed out: on from there.
    const uint64_t held = context.pull_frames - context.pull_frame;
    if (!jumped && context.block_audible && target >= context.frames_read && target - context.frames_read <= held &&
        context.frames_read + held == context.frames_rendered) {
        context.pull_frame += uint32_t(target - context.frames_read);
        context.frames_read = target;
        return;
    }
    if (jumped || target < context.frames_rendered) {
        song_state_put(song, context.start);
        context.frames_rendered = 0;
        context.ended = context.ended_by_passes = 0;
    }
    while (!context.ended && context.frames_rendered < target) {
        uint64_t count = target - context.frames_rendered;
        if (count > BLOCK_FRAMES) count = BLOCK_FRAMES;
        const uint64_t end = context.end_frame;
        if (end != 0 && context.frames_rendered + count >= end) count = end - context.frames_rendered;
        memset(context.mix_buffer, 0, sizeof context.mix_buffer);
        if (count != 0) context_mix_frames(context, context.mix_buffer, uint32_t(count));
        if (end != 0 && context.frames_rendered >= end && !context.ended) context.ended = context.ended_by_passes = 1;
    }
    // What was rendered ahead is dropped; the next read renders from here.
    context.pull_frame = context.pull_frames = 0;
    context.frames_read = context.frames_rendered;  // the target, or the song's end before it
    PlayState& state = *context.state;
    state.elapsed_ms.store(uint32_t(context.frames_rendered * 1000 / song_output_rate(song)), relaxed);
    state.block_reports[state.report_slot.load(relaxed)].song_position.store(song_position(song), relaxed);
}

}  // namespace

bool context_keep_start(SongContext& context) {
    if (!song_state_room(context.song, context.start, context.song.heap)) return false;
    song_state_keep(context.song, context.start);
    return true;
}

uint32_t context_measure(SongContext& context, SongPass* passes, uint32_t count) {
    return measure_from_start(context, count, [passes](const SongPass& pass, uint32_t k) { passes[k] = pass; });
}

bool context_play_passes(SongContext& context, uint32_t passes) {
    uint64_t end = 0;  // a capped pass ends the song at its cap
    const auto add = [&end](const SongPass& pass, uint32_t) { end += pass.frames; };
    if (passes != 0 && measure_from_start(context, passes, add) == 0) return false;
    context.end_frame = end;
    // An end reached before may be moved on, or taken away: the song goes
    // on from the frame read last (rendered afresh when the render stood
    // elsewhere, as when a read cut its block).
    if (context.ended_by_passes && (end == 0 || end > context.frames_read)) {
        context.ended = context.ended_by_passes = 0;
        if (context.frames_rendered != context.frames_read) seek_frame(context, context.frames_read);
    }
    return true;
}

void context_seek_ms(SongContext& context, uint32_t ms) {
    seek_frame(context, uint64_t(ms) * song_output_rate(context.song) / 1000);
    context.state->elapsed_ms.store(ms, relaxed);
}
