// The encoders and decoders of ExternalInterface's message format. They are
// members of the player's own namespace, which content cannot name, so the
// movie's block (display/movies/ExternalEncoders.as) runs here as a block
// of the player's, its trace compared with external_encoders.expected.
#include "tests/api/display/bridge_harness.h"

#include "vm/CodeContext.h"
#include "vm/Domain.h"
#include "vm/MethodEnv.h"
#include "vm/NativeTableLoader.h"
#include "vm/ScriptBuffer.h"
#include "vm/ScriptObject.h"

#include <fstream>
#include <sstream>

namespace bridgeTest {
namespace {

using ExternalEncodersTest = BridgeFixture;

TEST_F(ExternalEncodersTest, MessageFormatRunAsThePlayersCode) {
    startCore();
    MovieTags tags = parseMovie(readMovie("ExternalEncoders"));
    ASSERT_EQ(tags.blocks.size(), 1u);
    const std::vector<uint8_t>& abc = tags.blocks[0].bytes;
    // A native table with nothing in it: what makes the block the player's.
    skarvel::NativeTableLoader natives(core, nullptr, abc.data(), uint32_t(abc.size()), 1, 1);
    bool ran = core->guarded([&] {
        skarvel::DomainEnv* domain = core->contextDomainEnv(-1);
        auto* context = new (gc) skarvel::CodeContext(domain, nullptr);
        skarvel::ScriptBuffer* code = skarvel::ScriptBuffer::createCopy(gc, abc.data(), uint32_t(abc.size()));
        skarvel::ScriptEnv* env =
            core->handleActionBlock(code, domain->toplevel(), &natives, context, core->defaultApiVersion());
        skarvel::Atom argv[1] = {env->initGlobal()->toAtom()};
        env->coerceEnter(0, argv);
    });
    EXPECT_TRUE(ran) << joined();
    std::ifstream in(std::string(QEL_SOURCE_DIR) + "/tests/api/display/external_encoders.expected");
    std::stringstream expected;
    expected << in.rdbuf();
    EXPECT_EQ(joined(), expected.str());
}

} // namespace
} // namespace bridgeTest
