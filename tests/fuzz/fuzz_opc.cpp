// Server replies fed to the OPC UA decoders: a whole message (header, secure conversation
// headers, response header and the body of its service) and, from the same bytes, the values a
// tag can hold. Anything malformed must end in DecodeError; nothing may read out of bounds,
// recurse without end or allocate beyond what the input could hold.

#include "opcclient/ua_binary.h"

#include <cstddef>
#include <cstdint>

using namespace tavro::opcua;

namespace {
// as many nodes as the station asks in one call at most
constexpr size_t kNodesAsked = 100;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    try {
        const Bytes message(data, data + size);
        const MessageHeader h = decodeHeader(data, size);
        if (h.type == "ACK") {
            decodeAcknowledge(message);
        } else if (h.type == "ERR") {
            decodeError(message);
        } else {
            const ChunkInfo info = decodeChunk(message, h);
            Decoder d(message.data() + info.bodyOffset, message.size() - info.bodyOffset);
            const Response r = decodeResponse(d);
            switch (r.type) {
            case typeId::OpenSecureChannelResponse:
                decodeOpenSecureChannelResponse(d);
                break;
            case typeId::CreateSessionResponse:
                decodeCreateSessionResponse(d);
                break;
            case typeId::ActivateSessionResponse:
                decodeActivateSessionResponse(d);
                break;
            case typeId::ReadResponse:
                for (const DataValue &v : decodeReadResponse(d, kNodesAsked))
                    if (v.value && v.value->type == BuiltinType::NodeId)
                        formatNodeId(std::get<NodeId>(v.value->value));
                break;
            case typeId::WriteResponse:
                decodeWriteResponse(d, kNodesAsked);
                break;
            case typeId::BrowseResponse:
                for (const BrowseResult &b : decodeBrowseResponse(d, kNodesAsked))
                    for (const Reference &ref : b.references)
                        formatNodeId(ref.node);
                break;
            default:
                break;
            }
        }
    } catch (const DecodeError &) {
    }
    try {
        Decoder d(data, size);
        while (d.remaining() > 0)
            d.dataValue();
    } catch (const DecodeError &) {
    }
    return 0;
}
