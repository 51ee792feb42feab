// Public and private chat messages: leading effect words of the player's
// display language choose a colour and a motion; the text travels compressed
// with the chat codec. The script waits (Suspend, operands untouched) while
// the codec cannot load its tables.
#include <cctype>
#include <cstdint>
#include <string>

#include "ops/ClientRequest.h"
#include "ops/GameStateOperations.h"
#include "protocol/GameState.h"
#include "protocol/HuffmanCodec.h"
#include "script/vm/ScriptContext.h"
#include "script/vm/ScriptOpcodeTable.h"
#include "script/vm/ScriptState.h"

namespace hlx {
namespace {

// Number of columns in both word tables; ParseEffects keeps its language below it.
constexpr int32_t kLanguages = 7;

// The row number is the colour value sent in the packet, so rows must not be reordered: "red:" is
// 1 and "glow3:" is 11. Words are stored in lower case and with their colon, because ParseEffects
// compares them with lowered tokens that include it.
const char* const kColourWords[12][kLanguages] = {
    {"yellow:", "gelb:", "jaune:", "amarelo:", "", "", "amarillo:"},
    {"red:", "rot:", "rouge:", "vermelho:", "", "", "rojo:"},
    {"green:", "gr\xC3\xBCn:", "vert:", "verde:", "", "", "verde:"},
    {"cyan:", "blaugr\xC3\xBCn:", "cyan:", "ciano:", "", "", "cian:"},
    {"purple:", "lila:", "violet:", "roxo:", "", "", "violeta:"},
    {"white:", "weiss:", "blanc:", "branco:", "", "", "blanco:"},
    {"flash1:", "blinken1:", "clignotant1:", "flash1:", "", "", "parpadeante1:"},
    {"flash2:", "blinken2:", "clignotant2:", "flash2:", "", "", "parpadeante2:"},
    {"flash3:", "blinken3:", "clignotant3:", "flash3:", "", "", "parpadeante3:"},
    {"glow1:", "leuchten1:", "brillant1:", "brilho1:", "", "", "brillante1:"},
    {"glow2:", "leuchten2:", "brillant2:", "brilho2:", "", "", "brillante2:"},
    {"glow3:", "leuchten3:", "brillant3:", "brilho3:", "", "", "brillante3:"},
};

// Motion numbers 1 to 5; 0 is none.
const char* const kMotionWords[5][kLanguages] = {
    {"wave:", "welle:", "ondulation:", "onda:", "", "", "onda:"},
    {"wave2:", "welle2:", "ondulation2:", "onda2:", "", "", "onda2:"},
    {"shake:", "sch\xC3\xBCtteln:", "tremblement:", "tremor:", "", "", "temblor:"},
    {"scroll:", "scrollen:", "d\xC3\xA9roulement:", "rolagem:", "", "", "desplazar:"},
    {"slide:", "gleiten:", "glissement:", "deslizamento:", "", "", "deslizar:"},
};

// What ParseEffects found: the two numbers for the packet and the text left once the accepted
// words are cut off.
struct ChatEffects {
  int32_t colour = 0;
  int32_t motion = 0;
  std::string message;
};

// Reads words from the front, each ending in a colon, and takes a colour and a motion in either
// order. In language 0, "red:wave:hi" first gives colour 1 and leaves "wave:hi", then gives motion
// 1 and leaves "hi". The first token that is no effect word ends the search, so a colon later in
// ordinary text does no harm.
ChatEffects ParseEffects(const std::string& text, int32_t language) {
  ChatEffects effects;
  // Starts as the whole text, so a message without effect words goes out unchanged.
  effects.message = text;
  if (language < 0 || language >= kLanguages) language = 0;
  size_t start = 0;
  for (size_t j = 0; j < text.size(); ++j) {
    if (text[j] != ':') continue;
    std::string token = text.substr(start, j + 1 - start);
    // Only the token is lowered; the message keeps its case. The cast to unsigned char matters
    // because tolower is undefined for negative values, which UTF-8 bytes can be in a plain char.
    for (char& c : token) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    int32_t colour = -1;
    for (int32_t i = 0; i < 12 && colour < 0; ++i) {
      if (kColourWords[i][language][0] != '\0' && token == kColourWords[i][language]) colour = i;
    }
    if (colour >= 0) {
      // A second colour word stays in the message: "red:green:hi" gives colour 1 and the text
      // "green:hi".
      if (effects.colour != 0) return effects;
      effects.colour = colour;
    } else {
      int32_t motion = 0;
      for (int32_t i = 0; i < 5 && motion == 0; ++i) {
        if (kMotionWords[i][language][0] != '\0' && token == kMotionWords[i][language]) motion = i + 1;
      }
      // Here the token is either unknown or a second motion. It stays in the message, since the
      // text was last cut before it: "red:note: hi" leaves "note: hi".
      if (motion == 0 || effects.motion != 0) return effects;
      effects.motion = motion;
    }
    // Nothing is trimmed. In "red: wave:hi" the next token is " wave:" with its space, which
    // matches no word, so the message becomes " wave:hi".
    effects.message = text.substr(j + 1);
    start = j + 1;
    if (effects.colour != 0 && effects.motion != 0) return effects;
  }
  return effects;
}

// Tries to load the tables again on each call until that works. A missing game or codec also
// answers null, so both senders wait in those cases too.
HuffmanCodec* ReadyCodec() {
  GameState* game = BoundGameStateHosts().game;
  if (game == nullptr || game->huffman == nullptr) return nullptr;
  if (!game->huffman->Ready() && !game->huffman->Load()) return nullptr;
  return game->huffman;
}

// The codec must be checked before any pop, because a suspended operation needs its operands still
// on the stack when it runs again.
ScriptStatus SendPublicChatMessage(ScriptContext& context, ScriptState& state) {
  HuffmanCodec* codec = ReadyCodec();
  if (codec == nullptr) return ScriptStatus::Suspend;
  const StringBase& text = state.PopString();
  // The effect words are read, the message copied and compressed one
  // character at a time.
  if (!state.ChargeCharacters(text.Length())) return ScriptStatus::LimitExceeded;
  const ChatEffects effects = ParseEffects(std::string(text.View()), context.displayLanguage);
  // The two effect bytes and the compressed text share the 255 bytes that a one-byte length
  // allows.
  ClientRequest request(87, ClientRequest::kByteLength);
  request.Payload().WriteUInt8(static_cast<uint32_t>(effects.colour));
  request.Payload().WriteUInt8(static_cast<uint32_t>(effects.motion));
  // A text that does not fit is dropped, as is one past the length byte.
  if (codec->Compress(request.Payload(), String(std::string_view(effects.message))) == 0) {
    return ScriptStatus::Continue;
  }
  request.Send(context);
  return ScriptStatus::Continue;
}

// Effect words are not looked for here; the text is sent as typed. The script pushes the recipient
// first, then the text.
ScriptStatus SendPrivateChatMessage(ScriptContext& context, ScriptState& state) {
  HuffmanCodec* codec = ReadyCodec();
  if (codec == nullptr) return ScriptStatus::Suspend;
  // An own copy, so the text does not depend on the stack while the recipient is popped.
  const String text(state.PopString());
  const StringBase& recipient = state.PopString();
  if (!state.ChargeCharacters(text.Length() + recipient.Length())) return ScriptStatus::LimitExceeded;
  // The two-byte length allows a payload of up to 9997 bytes, recipient included.
  ClientRequest request(111, ClientRequest::kShortLength);
  request.WriteGameString(recipient);
  // Zero from the codec means the text was not written, so the request is dropped and the script
  // simply goes on.
  if (codec->Compress(request.Payload(), text) != 0) request.Send(context);
  return ScriptStatus::Continue;
}

}  // namespace

void RegisterChatSendOperations(ScriptOpcodeTable& table) {
  table.Register(ScriptOp::SendPublicChatMessage, SendPublicChatMessage);
  table.Register(ScriptOp::SendPrivateChatMessage, SendPrivateChatMessage);
}

}  // namespace hlx
