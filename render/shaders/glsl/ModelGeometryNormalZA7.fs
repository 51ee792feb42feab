// Newer materials: the same normals, their textures sampled with the
// newer settings (the metal and roughness map is read and not used).
#define MODEL_NORMAL_ZA7_TEXTURES
#include"ModelGeometryNormal.fs"
