// The sprite commands: sprites that scripts place into layers by id, each
// showing a pattern of another layer's image.
#include <memory>
#include <optional>

#include "game/layer_commands.h"
#include "graphics/frame_sync.h"
#include "graphics/layer.h"
#include "graphics/sprite.h"
#include "platform/clock.h"
#include "script/engine.h"
#include "script/services.h"

namespace {

using Result = std::optional<ScriptValue>;
constexpr Result kNone = std::nullopt;

bool IsForward(uint32_t m) { return m == 2 || m == 6 || m == 102 || m == 106 || m == 4 || m == 104; }
bool IsBackward(uint32_t m) { return m == 3 || m == 7 || m == 103 || m == 107 || m == 5 || m == 105; }

// The source layer's picture is loaded again (with its colour effects) when
// it has a name but has lost its pixels, e.g. after a save was read, so
// that its pattern table is there to take frames from.
void RestoreSource(classGraphicLayer& source) {
  const classSurface& img = source.image;
  if (!img.fileName.empty() && !img.colourBits && !source.loadFailed && img.kind < kLayerFilterSepia)
    LayerApplyEffects(source);
}

// SpriteCreate and SpriteCreateHide: (layer, id, x, y, source layer,
// pattern).
void CreateRun(classScriptEngine& e, int32_t argc, const ScriptArg* argv, bool hide) {
  classGraphicLayerManager* m = e.layer_manager;
  if (!m || argc < 6) return;
  const int32_t id = argv[1].Int(), x = argv[2].Int(), y = argv[3].Int(), pattern = argv[5].Int();
  CriticalSectionGuard lock(LayerLock);
  classGraphicLayer* l = LayerFind(*m, argv[0].Int());
  classGraphicLayer* source = LayerFind(*m, argv[4].Int());
  if (!hide && source) RestoreSource(*source);
  if (!l) return;
  if (classSprite* old = LayerFindIdSprite(*l, id)) {
    old->visible = 0;
    LayerRemoveSprite(*l, old);
    LayerInvalidate(*l);
  }
  if (!source) return;
  auto s = std::make_unique<classSprite>();
  s->kind = kSpriteLayerPattern;
  if (!s->SetPattern(&source->image, pattern, x, y, hide ? 0 : 2, hide ? 0 : 1)) {
    ScriptNoteMissingPattern(e, source->image, pattern);
    SpriteDestroy(*s);
    return;
  }
  s->commandByte = 1;
  s->commandValue = id;
  classSprite* added = LayerAddSprite(*l, std::move(s));
  LayerInvalidate(*l);
  if (added) added->visible = hide ? 0 : 1;
}

Result SpriteCreate(classScriptEngine& e, int32_t argc, const ScriptArg* argv) {
  CreateRun(e, argc, argv, false);
  return kNone;
}
Result SpriteCreateHide(classScriptEngine& e, int32_t argc, const ScriptArg* argv) {
  CreateRun(e, argc, argv, true);
  return kNone;
}

// Runs `change` on the id sprite (layer, id, ...) under LayerLock, then
// invalidates the layer; nothing when either is missing.
template <typename Change>
void WithIdSprite(classScriptEngine& e, int32_t argc, const ScriptArg* argv, int32_t needed, Change change) {
  if (argc < needed) return;
  CriticalSectionGuard lock(LayerLock);
  classGraphicLayer* l = LayerCommandFind(e, argv[0].Int());
  classSprite* s = l ? LayerFindIdSprite(*l, argv[1].Int()) : nullptr;
  if (!s) return;
  SpriteInvalidate(*s);  // where it was, also when it is hidden now
  change(*l, *s);
  LayerInvalidate(*l);
}

Result SpriteShow(classScriptEngine& e, int32_t argc, const ScriptArg* argv) {
  WithIdSprite(e, argc, argv, 2, [](classGraphicLayer&, classSprite& s) { s.visible = 1; });
  return kNone;
}

Result SpriteHide(classScriptEngine& e, int32_t argc, const ScriptArg* argv) {
  WithIdSprite(e, argc, argv, 2, [](classGraphicLayer&, classSprite& s) { s.visible = 0; });
  return kNone;
}

Result SpriteMove(classScriptEngine& e, int32_t argc, const ScriptArg* argv) {
  const int32_t x = LayerCommandArg(argc, argv, 2), y = LayerCommandArg(argc, argv, 3);
  WithIdSprite(e, argc, argv, 4, [x, y](classGraphicLayer&, classSprite& s) {
    s.x = x;
    s.y = y;
  });
  return kNone;
}

Result SpriteDelete(classScriptEngine& e, int32_t argc, const ScriptArg* argv) {
  WithIdSprite(e, argc, argv, 2, [](classGraphicLayer& l, classSprite& s) {
    s.visible = 0;
    LayerRemoveSprite(l, &s);
  });
  return kNone;
}

Result SpriteIs(classScriptEngine& e, int32_t argc, const ScriptArg* argv) {
  if (argc < 2) return ScriptValue::Integer(0);
  CriticalSectionGuard lock(LayerLock);
  classGraphicLayer* l = LayerCommandFind(e, argv[0].Int());
  return ScriptValue::Integer(l && LayerFindIdSprite(*l, argv[1].Int()) ? 1 : 0);
}

// Waits in 10 ms steps until the id sprite's animation has come to its end;
// the sprite is looked up again at every step, so a sprite deleted
// meanwhile ends the wait.
Result SpriteMotionWait(classScriptEngine& e, int32_t argc, const ScriptArg* argv) {
  if (argc < 2) return kNone;
  int32_t seen = -1;
  for (;;) {
    bool ended = true;
    {
      CriticalSectionGuard lock(LayerLock);
      classGraphicLayer* l = LayerCommandFind(e, argv[0].Int());
      if (classSprite* s = l ? LayerFindIdSprite(*l, argv[1].Int()) : nullptr) {
        ended = LayerSpriteMotionEnded(*s, seen);
        seen = s->currentFrame;
      }
    }
    if (ended || LayerCommandWaitEnded(e)) break;
    SleepMs(10);
    e.PauseGate.Pass();
  }
  return kNone;
}

}  // namespace

classSprite* LayerFindIdSprite(classGraphicLayer& l, int32_t id) {
  for (auto& s : l.sprites)
    if (s && s->commandByte && s->commandValue == id) return s.get();
  return nullptr;
}

bool LayerSpriteMotionEnded(const classSprite& s, int32_t seen) {
  if (!s.surface || s.visible != 1 || s.paused || !s.layer || s.layer->visible != 1) return true;
  if (s.FrameCount() < 2) return true;
  const int32_t frame = s.currentFrame, last = s.FrameCount() - 1;
  if (IsForward(s.mode)) return frame >= last || (seen >= 0 && frame < seen);
  if (IsBackward(s.mode)) return frame <= 0 || (seen >= 0 && frame > seen);
  return true;  // modes that never step
}

void LayerSpriteCommandsRegister() {
  CommandTableSetHandler("SpriteCreate", SpriteCreate);
  CommandTableSetHandler("SpriteCreateHide", SpriteCreateHide);
  CommandTableSetHandler("SpriteShow", SpriteShow);
  CommandTableSetHandler("SpriteHide", SpriteHide);
  CommandTableSetHandler("SpriteMove", SpriteMove);
  CommandTableSetHandler("SpriteDelete", SpriteDelete);
  CommandTableSetHandler("SpriteIs", SpriteIs);
  CommandTableSetHandler("SpriteMotionWait", SpriteMotionWait);
}
