class Point {
    public var x:int;
    public var y:int;
    public function Point(x:int, y:int) { this.x = x; this.y = y; }
    public function add(p:Point):void { x += p.x; y += p.y; }
    public function norm():int { return x * x + y * y; }
}
function run():int {
    var acc:Point = new Point(0, 0);
    var step:Point = new Point(1, 2);
    var total:int = 0;
    for (var i:int = 0; i < 2000000; i++) {
        acc.add(step);
        total = (total + acc.norm()) & 0xFFFFF;
        if ((i & 1023) == 0) { acc.x = 0; acc.y = 0; }
    }
    return total;
}
print(run());
