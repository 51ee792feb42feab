// The world viewport's composition: the scene the scene view drew into the
// renderer's forward target becomes the image in the game view's rectangle
// of the back buffer, through the renderer's post-process chain.
//
// When the top post-process settings record has its first flag set (the
// default record has), the chain runs under that record; when it is clear,
// the chain runs under a copy with tone mapping, bloom, the display curve,
// colour grading, FXAA, the cube-map effect and depth of field off, which is
// popped again afterwards. Main thread, GL context current.
#pragma once

namespace hlx {

class SceneRenderer;
struct Viewport;

// `output` is the rectangle of the back buffer, y from the bottom;
// `seconds` the frame time for eye adaptation. False when the renderer has
// no scene target to compose.
bool ComposeWorldView(SceneRenderer& renderer, const Viewport& output, float seconds);

}  // namespace hlx
