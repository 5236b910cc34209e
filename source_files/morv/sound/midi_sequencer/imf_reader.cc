/*
 * Turns raw IMF bytes into timed OPL register events. FindRecords settles where the records begin
 * and how many bytes they span, then ReadImfSong walks them once, summing the delays into a
 * running tick that dates each write.
 */
#include "morv/sound/midi_sequencer/imf_reader.h"

namespace
{
constexpr size_t kImfRecordSize = 4;

// The records' bytes: after the length word of type 1, the whole file for type 0.
void FindRecords(const uint8_t *data, size_t size, size_t *start, size_t *length)
{
    if (size >= 2)
    {
        const size_t word = ReadLittle16(data);
        if (word != 0 && word % kImfRecordSize == 0 && word <= size - 2)
        {
            *start = 2;
            *length = word;
            return;
        }
    }
    *start = 0;
    *length = size;
}
}  // namespace

bool ReadImfSong(const uint8_t *data, size_t size, uint16_t tick_rate, MidiSong *song,
                 std::string *error)
{
    if (tick_rate == 0)
    {
        *error = "no IMF tick rate";
        return false;
    }
    size_t start = 0, length = 0;
    FindRecords(data, size, &start, &length);
    if (length < kImfRecordSize)
    {
        *error = "no IMF records";
        return false;
    }
    uint64_t tick = 0;
    for (size_t position = start; position + kImfRecordSize <= start + length;
         position += kImfRecordSize)
    {
        MidiEvent event;
        event.time = double(tick) / tick_rate;
        event.kind = kMidiEventOplRegister;
        event.opl_register = data[position];
        event.data1 = data[position + 1];
        song->events.push_back(event);
        // The delay is added after the event is stored, since it runs from this write to the next:
        // at rate 700 a delay of 350 puts the next write 0.5 seconds later. The last delay still
        // counts towards the song's length.
        tick += ReadLittle16(data + position + 2);
    }
    song->length = double(tick) / tick_rate;
    return true;
}
