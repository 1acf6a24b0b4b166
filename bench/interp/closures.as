function counter():Function { var n:int = 0; return function():int { n++; return n; }; }
function run():int {
    var total:int = 0;
    for (var i:int = 0; i < 200000; i++) {
        var c:Function = counter();
        c(); c();
        var o:Object = {k: i, v: c()};
        o.w = o.k + o.v;
        total = (total + o.w) & 0xFFFFFF;
    }
    return total;
}
print(run());
