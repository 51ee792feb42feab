#include"ParticleCommon.inc"
void main()
{
    ShadeParticle();
}
