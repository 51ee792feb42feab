// Friends and ignore lists: additions are checked here and asked of the
// server (whose answer fills the lists); removals take effect at once and are
// then reported. Refusals become localised chat messages of type 4.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/text/String.h"
#include "core/text/TextEncoding.h"
#include "ops/ClientRequest.h"
#include "ops/GameStateOperations.h"
#include "protocol/GameState.h"
#include "script/vm/ScriptContext.h"
#include "script/vm/ScriptOpcodeTable.h"
#include "script/vm/ScriptState.h"

namespace hlx {
namespace {

// Applies to both lists and to members and non-members alike; membership only selects which of the
// two "full" texts is shown.
constexpr size_t kListLimit = 400;
constexpr int32_t kRefusalType = 4;
// Column count of both message tables and upper bound for the language id, so adding a language
// means widening every row.
constexpr int32_t kLanguages = 7;

// Rows by message, columns by display language (ids 4 and 5 are empty).
// Where no translation is known the English text stands in.
const char* const kFriendMessages[6][kLanguages] = {
    {" from your ignore list first.", " zuerst von deiner Ignorieren-Liste!", " from your ignore list first.",
     " from your ignore list first.", "", "", " from your ignore list first."},
    {" is already on your friends list.", " is already on your friends list.", " is already on your friends list.",
     " is already on your friends list.", "", "", " is already on your friends list."},
    {"You can't add yourself to your own friends list.", "You can't add yourself to your own friends list.",
     "You can't add yourself to your own friends list.", "You can't add yourself to your own friends list.", "", "",
     "You can't add yourself to your own friends list."},
    {"Your friends list is full (200 names maximum)",
     "Deine Freunde-Liste ist voll, du hast das Maximum von 200 erreicht.",
     "Your friends list is full (200 names maximum)",
     "Sua lista de amigos est\xC3\xA1 cheia. O limite \xC3\xA9 de 200 nomes.", "", "",
     "Your friends list is full (200 names maximum)"},
    {"Your friends list is full (400 names maximum)", "Your friends list is full (400 names maximum)",
     "Votre liste d'amis est pleine (400 noms maximum).", "Your friends list is full (400 names maximum)", "", "",
     "Tu lista de amigos est\xC3\xA1 llena. El l\xC3\xADmite es de 400 amigos."},
    {"Please remove ", "Bitte entferne ", "Please remove ", "Please remove ", "", "", "Please remove "},
};

// The rows stand in another order than in kFriendMessages: the halves of "remove first" are rows 0
// and 1 here but rows 5 and 0 there, and AddRows bridges the difference. Accented letters are
// UTF-8 bytes in hex escapes. The literal ending in \xB1 is split before "adirte" because a and d
// are hex digits and would otherwise be read as part of the escape.
const char* const kIgnoreMessages[6][kLanguages] = {
    {"Please remove ", "Bitte entferne ", "Veuillez commencer par supprimer ", "Remova ", "", "",
     "Elimina primero a "},
    {" from your friends list first.", " zuerst von deiner Freunde-Liste!", " de votre liste d'amis.",
     " da sua lista de amigos primeiro.", "", "", " de tu lista de amigos."},
    {" is already on your ignore list.", " steht bereits auf deiner Ignorieren-Liste!",
     " est d\xC3\xA9j\xC3\xA0 dans votre liste noire.", " j\xC3\xA1 est\xC3\xA1 na sua lista de ignorados.", "", "",
     " ya est\xC3\xA1 en tu lista de ignorados."},
    {"You can't add yourself to your own ignore list.",
     "Du kannst dich nicht auf deine eigene Ignorieren-Liste setzen!",
     "Vous ne pouvez pas ajouter votre nom \xC3\xA0 votre liste noire.",
     "Voc\xC3\xAA n\xC3\xA3o pode adicionar a si pr\xC3\xB3prio \xC3\xA0 sua lista de ignorados.", "", "",
     "No puedes a\xC3\xB1" "adirte a tu propia lista de ignorados."},
    {"Your ignore list is full. Max of 100 users.",
     "Deine Ignorieren-Liste ist voll, du kannst nur 100 Spieler darauf eintragen.",
     "Votre liste noire est pleine (100 noms maximum).",
     "Sua lista de ignorados est\xC3\xA1 cheia. O limite \xC3\xA9 de 100 usu\xC3\xA1rios.", "", "",
     "Tu lista de jugadores ignorados est\xC3\xA1 llena, el l\xC3\xADmite es de 100."},
    {"Your ignore list is full. Max of 400 users.",
     "Deine Ignorieren-Liste ist voll, du kannst nur 400 Spieler darauf eintragen.",
     "Votre liste noire est pleine (400 noms maximum).",
     "Sua lista de ignorados est\xC3\xA1 cheia. O limite \xC3\xA9 de 400 usu\xC3\xA1rios.", "", "",
     "Tu lista de jugadores ignorados est\xC3\xA1 llena, el l\xC3\xADmite es de 400."},
};

// A language id outside 0..6 falls back to column 0. Ids 4 and 5 are in range and give empty text.
// The message row is not checked, so it has to be 0..5; taking the table by reference to an array
// lets the compiler check its dimensions.
const char* Localised(const char* const (&table)[6][kLanguages], int32_t message, const ScriptContext& context) {
  const int32_t language =
      context.displayLanguage >= 0 && context.displayLanguage < kLanguages ? context.displayLanguage : 0;
  return table[message][language];
}

void AddRefusal(GameState& game, const std::string& text) {
  game.chat.AddPlainMessage(kRefusalType, 0, String(), String(), String(), String(text), nullptr);
}

std::string Text(const StringBase& text) { return std::string(text.View()); }

// Drops a leading icon tag of icon 0 or 1.
std::string WithoutIconTag(const StringBase& name) {
  // Works on a copy. Text that does not start with '<' cannot carry a tag and returns before any
  // tag is built.
  std::string text = Text(name);
  if (text.empty() || text[0] != '<') return text;
  // At most one tag is removed, and only at the very start; a tag of another icon stays part of
  // the name.
  for (int32_t icon = 0; icon <= 1; ++icon) {
    const String tag = MakeImgTag(icon);
    if (text.compare(0, tag.Length(), std::string(tag.View())) == 0) return text.substr(tag.Length());
  }
  return text;
}

// A name can have characters and still normalise to nothing. Such names are turned away before any
// comparison, where they could match other names that normalise to nothing.
bool NormalisesEmpty(const StringBase& name, int32_t nameMode) {
  return NormaliseName(name.Data(), name.Length(), nameMode).Length() == 0;
}

// To be called after a list has changed here: it marks the social data as changed and has the
// entities, if there are any, update their friend markers.
void Refresh(GameState& game) {
  game.marks.Mark(ChangeMarks::kSocialStamp);
  if (game.entities != nullptr) game.entities->RefreshFriendMarkers();
}

// Names are compared normalised, each side normalised one character at a
// time for every comparison: a walk over a list is charged the characters
// of every name it may compare with the asked one (the previous names too
// where they are compared).
template <typename Entry>
uint64_t ComparedCharacters(const std::vector<Entry>& list, const StringBase& asked, bool previousNames) {
  // The asked name is counted again for every comparison. With an asked name of 5 characters and
  // one entry of name 8 and previous name 6, the charge is 13 without previous names and 13 + 11 =
  // 24 with them.
  uint64_t bytes = 0;
  for (const Entry& entry : list) {
    bytes += entry.name.Length() + asked.Length();
    if (previousNames) bytes += entry.previousName.Length() + asked.Length();
  }
  return bytes;
}

// The checks shared by both additions; true when the request may go out.
// `messages` rows: 0 and 1 the two halves of "remove first", 2 already
// listed, 3 yourself, 4 full (non-member), 5 full (member).
struct AddRows {
  int32_t removeFirst, removeSecond, already, yourself, fullBasic, fullMember;
};

// The order of the checks decides which refusal is seen: full list, yourself, already listed, on
// the other list. An empty name, or one that normalises to nothing, ends without a message.
// Success changes no list here; it only sends the request.
ScriptStatus AddToList(ScriptContext& context, ScriptState& state, bool ignore, int32_t flag) {
  String name(state.PopString());
  GameState* game = BoundGameStateHosts().game;
  if (name.Length() == 0 || game == nullptr) return ScriptStatus::Continue;
  const auto& table = ignore ? kIgnoreMessages : kFriendMessages;
  // Maps each refusal to its row in the chosen table. For friends, "remove first" reads row 5, the
  // name, then row 0: "Please remove " + name + " from your ignore list first."
  const AddRows rows = ignore ? AddRows{0, 1, 2, 3, 4, 5} : AddRows{5, 0, 1, 2, 3, 4};
  String localName;
  bool member = false;
  // The host fills in the name and membership. If none is bound or it answers false, the check for
  // yourself is skipped; with none bound, member stays false and a full list gives the basic text.
  const bool hasPlayer = BoundGameStateHosts().localPlayer && BoundGameStateHosts().localPlayer(localName, member);
  const size_t count = ignore ? game->social.ignores.size() : game->social.friends.size();
  // Tested before the name is normalised, so a full list refuses without a walk and without a
  // charge.
  if (count >= kListLimit) {
    AddRefusal(*game, Localised(table, member ? rows.fullMember : rows.fullBasic, context));
    return ScriptStatus::Continue;
  }
  const int32_t mode = game->nameMode;
  if (NormalisesEmpty(name, mode)) return ScriptStatus::Continue;
  // Both lists are searched, each name normalised, and the local name.
  state.ChargeCharacters(ComparedCharacters(game->social.ignores, name, true) +
                         ComparedCharacters(game->social.friends, name, true) + localName.Length() + name.Length());
  // Comes before the list checks because IsFriendOrSelf is given the local name as well; the
  // player's own name gets its own text this way.
  if (hasPlayer && NamesEqual(name, localName, mode)) {
    AddRefusal(*game, Localised(table, rows.yourself, context));
    return ScriptStatus::Continue;
  }
  const bool listed = ignore ? game->social.IsIgnored(name, mode)
                             : game->social.IsFriendOrSelf(name, &localName, mode);
  if (listed) {
    AddRefusal(*game, Text(name) + Localised(table, rows.already, context));
    return ScriptStatus::Continue;
  }
  // Looks in the opposite list, since a name must leave that list before it can be added to this
  // one.
  const bool onOther = ignore ? game->social.IsFriendOrSelf(name, &localName, mode)
                              : game->social.IsIgnored(name, mode);
  if (!onOther) {
    ClientRequest request(ignore ? 80 : 60, ClientRequest::kByteLength);
    request.WriteGameString(name);
    // The flag byte follows the name and exists only in the ignore request; the friend request
    // ends after the name.
    if (ignore) request.Payload().WriteUInt8(static_cast<uint32_t>(flag));
    request.Send(context);
    return ScriptStatus::Continue;
  }
  AddRefusal(*game, std::string(Localised(table, rows.removeFirst, context)) + Text(name) +
                        Localised(table, rows.removeSecond, context));
  return ScriptStatus::Continue;
}

// The 0 is a filler, as the flag is not written for friends.
ScriptStatus AddFriend(ScriptContext& context, ScriptState& state) { return AddToList(context, state, false, 0); }
// Differs from AddIgnoredNameWithoutFlag only in the flag byte sent, 1 against 0.
ScriptStatus AddIgnoredName(ScriptContext& context, ScriptState& state) { return AddToList(context, state, true, 1); }
ScriptStatus AddIgnoredNameWithoutFlag(ScriptContext& context, ScriptState& state) {
  return AddToList(context, state, true, 0);
}

// Only current names are compared, not previous ones. Returning right after erase matters, because
// erase invalidates the iterator the loop would go on with.
template <typename Entry>
bool RemoveFirst(std::vector<Entry>& list, const StringBase& name, int32_t mode) {
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (NamesEqual(it->name, name, mode)) {
      list.erase(it);
      return true;
    }
  }
  return false;
}

template <bool Ignore>
ScriptStatus RemoveName(ScriptContext& context, ScriptState& state) {
  String name(state.PopString());
  GameState* game = BoundGameStateHosts().game;
  // The order counts: the game pointer is tested before nameMode is read through it.
  if (name.Length() == 0 || game == nullptr || NormalisesEmpty(name, game->nameMode)) return ScriptStatus::Continue;
  // Previous names are left out of the charge because RemoveFirst does not compare them.
  state.ChargeCharacters(Ignore ? ComparedCharacters(game->social.ignores, name, false)
                                : ComparedCharacters(game->social.friends, name, false));
  const bool removed = Ignore ? RemoveFirst(game->social.ignores, name, game->nameMode)
                              : RemoveFirst(game->social.friends, name, game->nameMode);
  // A name that is not listed ends here: nothing is marked as changed and no request goes out.
  if (!removed) return ScriptStatus::Continue;
  Refresh(*game);
  ClientRequest request(Ignore ? 72 : 118, ClientRequest::kByteLength);
  // Sends the name as the script gave it, not the spelling stored in the erased entry.
  request.WriteGameString(name);
  request.Send(context);
  return ScriptStatus::Continue;
}

// Compares the exact text, unlike the other searches here: case and spelling must match the stored
// name once a leading icon tag is dropped. That is why it charges lookups instead of normalised
// characters. The first match wins, and -1 means none or no game.
ScriptStatus FindFriendIndex(ScriptContext&, ScriptState& state) {
  const std::string name = WithoutIconTag(state.PopString());
  int32_t index = -1;
  if (GameState* game = BoundGameStateHosts().game) {
    state.ChargeLookups(game->social.friends.size());
    for (size_t i = 0; i < game->social.friends.size(); ++i) {
      if (Text(game->social.friends[i].name) == name) {
        index = static_cast<int32_t>(i);
        break;
      }
    }
  }
  state.PushInt(index);
  return ScriptStatus::Continue;
}

// Compares normalised, so it can say yes to a spelling for which FindFriendIndex gives -1.
ScriptStatus IsFriendName(ScriptContext&, ScriptState& state) {
  const String name(WithoutIconTag(state.PopString()));
  bool friendName = false;
  if (GameState* game = BoundGameStateHosts().game) {
    String localName;
    bool member = false;
    // The result is not needed: without a bound host the local name simply stays empty.
    if (BoundGameStateHosts().localPlayer) BoundGameStateHosts().localPlayer(localName, member);
    state.ChargeCharacters(ComparedCharacters(game->social.friends, name, true) + localName.Length() + name.Length());
    friendName = game->social.IsFriendOrSelf(name, &localName, game->nameMode);
  }
  state.PushInt(friendName ? 1 : 0);
  return ScriptStatus::Continue;
}

// Shared by both ignore queries, which pop the name and pass it in. A name that normalises to
// nothing gives -1 at once, uncharged. Previous names are neither compared nor charged.
int32_t IgnoredIndex(ScriptState& state, const StringBase& popped) {
  const String name(WithoutIconTag(popped));
  GameState* game = BoundGameStateHosts().game;
  if (game == nullptr || NormalisesEmpty(name, game->nameMode)) return -1;
  state.ChargeCharacters(ComparedCharacters(game->social.ignores, name, false));
  for (size_t i = 0; i < game->social.ignores.size(); ++i) {
    if (NamesEqual(game->social.ignores[i].name, name, game->nameMode)) return static_cast<int32_t>(i);
  }
  return -1;
}

ScriptStatus FindIgnoredNameIndex(ScriptContext&, ScriptState& state) {
  // The popped string is a temporary that lives until the full statement ends, so the reference
  // passed to IgnoredIndex stays valid throughout the search.
  state.PushInt(IgnoredIndex(state, state.PopString()));
  return ScriptStatus::Continue;
}

ScriptStatus IsIgnoredName(ScriptContext&, ScriptState& state) {
  // Index 0 is a real match, so the test is against -1 and not for a non-zero value.
  state.PushInt(IgnoredIndex(state, state.PopString()) != -1 ? 1 : 0);
  return ScriptStatus::Continue;
}

}  // namespace

// RemoveName is registered twice: false works on the friends list, true on the ignore list.
void RegisterSocialListOperations(ScriptOpcodeTable& table) {
  table.Register(ScriptOp::AddFriend, AddFriend);
  table.Register(ScriptOp::RemoveFriend, RemoveName<false>);
  table.Register(ScriptOp::RemoveIgnoredName, RemoveName<true>);
  table.Register(ScriptOp::FindFriendIndex, FindFriendIndex);
  table.Register(ScriptOp::IsFriendName, IsFriendName);
  table.Register(ScriptOp::AddIgnoredName, AddIgnoredName);
  table.Register(ScriptOp::AddIgnoredNameWithoutFlag, AddIgnoredNameWithoutFlag);
  table.Register(ScriptOp::FindIgnoredNameIndex, FindIgnoredNameIndex);
  table.Register(ScriptOp::IsIgnoredName, IsIgnoredName);
}

}  // namespace hlx
