function run():String {
    var a:Array = new Array();
    var seed:int = 12345;
    for (var i:int = 0; i < 1000000; i++) {
        seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF;
        a.push(seed / 2147483648.0);
    }
    a.sort(Array.NUMERIC);
    return (a[0] < a[999999]) + " " + a.length;
}
print(run());
