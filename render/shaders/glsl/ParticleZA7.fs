#include"ParticleCommon.inc"
// Newer materials: the first texture of the three, times the vertex colour.
void main()
{
    ShadeParticle();
}
