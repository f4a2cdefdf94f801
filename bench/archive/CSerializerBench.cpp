/*
 * Times writing a few thousand tagged fields into one CSerializer and reading them back from its
 * buffer with a second one. CBlock is a nested record that saves and loads itself through the same
 * serializer, with its own tags 2, 3 and 4. The writer must finish and hand over its buffer
 * through GetBuffer, and the reader must Open it, before any field is read. Reads follow the same
 * ids and kinds as the writes.
 */
#include "classes/common/archive/CSerializer.h"

#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

namespace vordane {
namespace {

// Load reads the same tags in the same order that Save writes them, so a loaded block holds the
// saved values.
struct CBlock : ISerializable {
    int32_t line = 0;
    std::string tag;
    std::map<std::string, std::string> parameters;

    void Save(CSerializer* a) override
    {
        a->Write(line, 2);
        a->WriteString(tag, 3);
        a->Write(parameters, 4);
    }
    void Load(CSerializer* a) override
    {
        a->Read(line, 2);
        a->ReadString(tag, 3);
        a->Read(parameters, 4);
    }
};

// A few thousand named fields of scalars, strings and records, written then read back.
void BM_ArchiveFieldsWriteRead(benchmark::State& state)
{
    const int32_t fields = static_cast<int32_t>(state.range(0));
    CBlock block;
    block.line = 12;
    block.tag = "print";
    block.parameters = { { "data", "text of one line" }, { "id", "message0" } };
    for (auto _ : state) {
        CSerializer writer;
        for (int32_t id = 1; id <= fields; ++id) {
            // The remainder cycles the kind of each field: id 1 is a string, 2 a block and 3 an
            // integer. So 3000 fields give 1000 of each kind, each tagged by its own id.
            switch (id % 3) {
            case 0:
                writer.Write(id, id);
                break;
            case 1:
                writer.WriteString("value of a field", id);
                break;
            default:
                writer.Write(block, id);
                break;
            }
        }
        auto buffer = writer.GetBuffer();
        CSerializer reader;
        reader.Open(buffer);
        int32_t number = 0;
        std::string text;
        CBlock loaded;
        for (int32_t id = 1; id <= fields; ++id) {
            // Mirrors the write loop id by id, so each tag is read back as the kind it was written
            // with.
            switch (id % 3) {
            case 0:
                reader.Read(number, id);
                break;
            case 1:
                reader.ReadString(text, id);
                break;
            default:
                reader.Read(loaded, id);
                break;
            }
        }
        benchmark::DoNotOptimize(number);
        benchmark::DoNotOptimize(loaded.line);
        // Adds each round's encoded buffer size, so the reported throughput is in encoded bytes.
        state.SetBytesProcessed(state.bytes_processed() + buffer->size);
    }
}
BENCHMARK(BM_ArchiveFieldsWriteRead)->Arg(3000);

// The variable store's form: one hashed map of a few thousand name/value pairs.
void BM_ArchiveVariableMapWriteRead(benchmark::State& state)
{
    std::unordered_map<std::string, std::string> variables;
    for (int64_t i = 0; i < state.range(0); ++i) {
        variables["g.variable" + std::to_string(i)] = std::to_string(i * 7);
    }
    for (auto _ : state) {
        CSerializer writer;
        writer.Write(variables, 2);
        CSerializer reader;
        reader.Open(writer.GetBuffer());
        std::unordered_map<std::string, std::string> loaded;
        reader.Read(loaded, 2);
        benchmark::DoNotOptimize(loaded.size());
    }
}
BENCHMARK(BM_ArchiveVariableMapWriteRead)->Arg(3000);

} // namespace
} // namespace vordane
