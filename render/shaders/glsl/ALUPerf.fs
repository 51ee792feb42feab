uniform mat4 uMatA;
uniform mat4 uMatAInv;
uniform float uT;
uniform float uViewportWidth;
uniform float uViewportHeight;
in vec4 vColour;
void main()
{
    const float twoPi = 6.2831853;
    vec2 p = gl_FragCoord.xy / vec2(uViewportWidth, uViewportHeight);
    // An arithmetic load: the products stay the identity, the work does not.
    mat4 m = mat4(1.0);
    for (int i = 0; i < 2; ++i)
    {
        mat4 a = uMatA;
        for (int c = 0; c < 4; ++c)
        {
            vec4 s = sin(a[c]);
            vec4 k = cos(a[c]);
            a[c] *= s * s + k * k;
        }
        m = m * a * uMatAInv;
    }
    vec4 wave = vec4((sin(twoPi * (p.x + uT)) + 1.0) * 0.5, (cos(twoPi * (p.y + uT)) + 1.0) * 0.5, 0.0, 1.0);
    gl_FragColor = m * wave;
}
